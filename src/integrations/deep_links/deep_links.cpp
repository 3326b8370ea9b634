#include "tallyvine/integrations/deep_links.hpp"

#include <tallyvine/platform/unicode.hpp>
#include "tallyvine/integrations/page_events.hpp"

namespace tallyvine::integrations::deep_links {

std::optional<std::string> callback_target(std::string_view url) {
  // Command-line arguments need not be UTF-8; what reaches the page is.
  std::string decoded = platform::unicode::decode_lossy(url);
  std::string_view text = platform::unicode::trim(decoded);
  if (!text.starts_with(callback_prefix)) return std::nullopt;
  std::string_view remainder = text.substr(callback_prefix.size());
  if (!remainder.empty() && remainder.front() != '?' && remainder.front() != '#') return std::nullopt;
  return std::string(callback_path) + std::string(remainder);
}

void handle_deep_link(Host& host, std::string_view url) {
  if (auto target = callback_target(url)) page_events::navigate_to_callback(host, *target);
}

void handle_launch_arguments(Host& host, std::span<const std::string> argv) {
  for (const std::string& arg : argv) handle_deep_link(host, arg);
}

}  // namespace tallyvine::integrations::deep_links
