// The page-call decoding that follows the key check: the argument text is
// refused over the call's limit and parsed (depth-limited), and the members the
// operations read are looked up. Input: the call's name, a NUL byte, then the
// argument text. Checks: nothing crashes, and a parsed value writes out and
// reads back the same (what the shell forwards as an event payload or answers).
// The commands' own decoding is not compiled in: clang 14 cannot build
// std::expected of the JSON value that the command registration uses.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <tallyvine/shell/json.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto nul = input.find('\0');
  if (nul == std::string_view::npos) return 0;
  const std::string_view name = input.substr(0, nul);
  const std::string_view text = input.substr(nul + 1);
  constexpr std::size_t limit = std::size_t{64} * 1024;
  if (text.size() > limit) return 0;
  auto args = tallyvine::shell::parse_json(text);
  if (!args) return 0;
  // What the shell answers or forwards is written out; it must read back.
  const std::string written = tallyvine::shell::dump(*args);
  auto again = tallyvine::shell::parse_json(written);
  if (!again || tallyvine::shell::dump(*again) != written) __builtin_trap();
  for (const char* key : {"url", "payload", "path", "event", "id", "contents", "headers"}) {
    (void)tallyvine::shell::string_at(*args, key);
    (void)tallyvine::shell::number_at(*args, key);
    (void)tallyvine::shell::bool_at(*args, key);
  }
  (void)name;
  return 0;
}
