#pragma once
// The shell's JSON value: the payload of shell events and the arguments and
// results of page calls. It is nlohmann's ordered value, so objects keep the key
// order a page sent. The helpers below never throw: page input is hostile, and
// exceptions must not cross a GLib callback.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tallyvine::shell {

using Json = nlohmann::ordered_json;

// Documents nested deeper than this are refused when parsed, so that writing
// them out again (which recurses) cannot exhaust the stack.
inline constexpr int max_json_depth = 64;

// The member `key` of an object; nullptr when `j` is not an object or has no
// such member.
const Json* member(const Json& j, std::string_view key);
// Typed member lookups; nullopt when absent or of another kind.
std::optional<std::string> string_at(const Json& j, std::string_view key);
std::optional<double> number_at(const Json& j, std::string_view key);
std::optional<bool> bool_at(const Json& j, std::string_view key);

// Compact text of `j`; invalid UTF-8 in strings becomes U+FFFD instead of an error.
std::string dump(const Json& j);
// Parses one document: nullopt for malformed text, trailing text or nesting
// deeper than max_json_depth.
std::optional<Json> parse_json(std::string_view text);

// Quotes and escapes a string as a JSON (and so JavaScript) string literal;
// U+2028 and U+2029 are escaped too, so the text is safe inside a script.
std::string json_quote(std::string_view s);

}  // namespace tallyvine::shell
