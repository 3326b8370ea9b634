#pragma once
// The result of a native command called by a page: success with no value, or
// failure with the text the page shows (a fixed Spanish message for the
// command's own refusals, the operating system's error text otherwise).
#include <expected>
#include <string>

namespace tallyvine::integrations {

using CommandResult = std::expected<void, std::string>;

}  // namespace tallyvine::integrations
