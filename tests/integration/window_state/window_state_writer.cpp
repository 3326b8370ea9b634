// Rewrites the window-state file forever through the save listener, the way
// dragging a window does; the crash-safety test kills it at random moments.
// Arguments: the file, and a marker file created after the first write.
#include <fstream>
#include <string>

#include "fake_window.hpp"
#include "tallyvine/window_state/window_state.hpp"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  namespace ws = tallyvine::window_state;
  ws::testing::FakeWindow w;
  std::filesystem::path file = argv[1];
  for (std::uint32_t i = 0;; ++i) {
    // Widths of varying length make each record a different size, so a torn
    // or mixed write could not pass for a whole one.
    std::uint32_t width = 800 + (i * 7919u) % 100000u;
    std::int32_t x = static_cast<std::int32_t>(i % 5000u) * ((i & 1) ? -1 : 1);
    w.size = ws::Size{static_cast<int>(width), static_cast<int>(width - 100)};
    w.position = ws::Position{x, -x};
    w.maximized = (i % 3) == 0;
    ws::on_window_event(w, tallyvine::shell::WindowEvent::Kind::moved, file);
    if (i == 0) std::ofstream(argv[2]) << "ready";
  }
}
