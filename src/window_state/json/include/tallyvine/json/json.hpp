#pragma once
// A strict JSON reader (RFC 8259) for the small documents the native side reads:
// the window-state file and the arguments of native commands. Numbers keep their
// source text, so a caller can insist on plain integers and exact ranges instead
// of accepting whatever a double happens to hold. Objects keep every member in
// document order, duplicates included, so a caller can refuse repeated keys.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallyvine::json {

struct Member;

struct Value {
  enum class Kind { null, boolean, number, string, array, object };
  Kind kind = Kind::null;
  bool boolean = false;
  // The number's text as written, or the decoded string (UTF-8).
  std::string text;
  std::vector<Value> items;
  std::vector<Member> members;

  // The only member named `key`; nullptr when absent or present more than once.
  const Value* unique_member(std::string_view key) const;
};

struct Member {
  std::string key;
  Value value;
};

// Nesting deeper than this is refused, so hostile input cannot exhaust the stack.
inline constexpr int max_depth = 128;

// Parses one JSON document. White space may surround it; anything else after it,
// invalid UTF-8, raw control characters in strings, lone surrogate escapes and
// malformed numbers make it invalid.
std::optional<Value> parse(std::string_view text);

// Whether `bytes` is well-formed UTF-8 (no overlong forms, no surrogates).
bool is_valid_utf8(std::string_view bytes);

// The number's value when it is a JSON integer (no fraction, no exponent) that
// fits the type; a minus sign is refused for the unsigned form.
std::optional<std::uint32_t> as_u32(const Value& v);
std::optional<std::int32_t> as_i32(const Value& v);

// Writes `s` as a JSON string: quote, backslash and control characters escaped
// (\b \f \n \r \t, others as \u00xx), every other character as it is.
std::string quote(std::string_view s);

}  // namespace tallyvine::json
