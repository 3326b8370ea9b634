#pragma once
// The main window's placement on Windows: the window-state file's folder and
// the window as the placement rules see it.
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string_view>

#include <tallyvine/window_state/window_state.hpp>

namespace tallyvine::win32 {

// <roaming application data>\<identifier>\window-state.json; nullopt when the
// known folder cannot be determined.
std::optional<std::filesystem::path> window_state_file(std::string_view identifier);

// A top-level window in physical pixels: the inner size is the client area,
// the position the frame's top-left corner on the screen. The size is set with
// the frame the window's style gives it, so the client area gets exactly the
// stored size; maximizing keeps the stored rectangle as the one the window
// returns to.
class Win32StateWindow final : public window_state::StateWindow {
 public:
  explicit Win32StateWindow(HWND window) : window_(window) {}
  bool set_inner_size(window_state::Size size) override;
  bool set_outer_position(window_state::Position position) override;
  bool maximize() override;
  std::optional<window_state::Size> inner_size() override;
  std::optional<window_state::Position> outer_position() override;
  std::optional<bool> is_maximized() override;

 private:
  HWND window_;
};

}  // namespace tallyvine::win32
