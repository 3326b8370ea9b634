// Feeds arbitrary bytes to the window-state reader. Whatever it accepts must be
// UTF-8 and must survive a write and a re-read unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tallyvine/platform/unicode.hpp"
#include "tallyvine/window_state/window_state.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto state = tallyvine::window_state::parse(text);
  if (!state) return 0;
  if (!tallyvine::platform::unicode::is_valid(text)) std::abort();
  auto again = tallyvine::window_state::parse(tallyvine::window_state::format(*state));
  if (!again || !(*again == *state)) std::abort();
  return 0;
}
