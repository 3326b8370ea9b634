#include "tallyvine/win32/placement.hpp"

#include <knownfolders.h>
#include <shlobj.h>

#include "tallyvine/win32/text.hpp"

namespace tallyvine::win32 {

std::optional<std::filesystem::path> window_state_file(std::string_view identifier) {
  wchar_t* folder = nullptr;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &folder))) {
    CoTaskMemFree(folder);
    return std::nullopt;
  }
  std::filesystem::path path(folder);
  CoTaskMemFree(folder);
  return path / widen(identifier) / L"window-state.json";
}

bool Win32StateWindow::set_inner_size(window_state::Size size) {
  RECT frame{0, 0, size.width, size.height};
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE));
  const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_EXSTYLE));
  if (!AdjustWindowRectExForDpi(&frame, style, GetMenu(window_) != nullptr, ex_style, GetDpiForWindow(window_)))
    return false;
  return SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                      SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE) != 0;
}

bool Win32StateWindow::set_outer_position(window_state::Position position) {
  // Applied as stored: nothing checks the position against the monitors.
  return SetWindowPos(window_, nullptr, position.x, position.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE) != 0;
}

bool Win32StateWindow::maximize() {
  // The placement's normal rectangle is the one just applied, so restoring the
  // window later gives back the stored size and position.
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  if (!GetWindowPlacement(window_, &placement)) return false;
  RECT current{};
  if (!GetWindowRect(window_, &current)) return false;
  placement.rcNormalPosition = current;
  // Windows has no hidden maximized state: maximizing shows the window.
  placement.showCmd = SW_SHOWMAXIMIZED;
  return SetWindowPlacement(window_, &placement) != 0;
}

std::optional<window_state::Size> Win32StateWindow::inner_size() {
  RECT client{};
  if (!GetClientRect(window_, &client)) return std::nullopt;
  return window_state::Size{client.right - client.left, client.bottom - client.top};
}

std::optional<window_state::Position> Win32StateWindow::outer_position() {
  RECT frame{};
  if (!GetWindowRect(window_, &frame)) return std::nullopt;
  return window_state::Position{frame.left, frame.top};
}

std::optional<bool> Win32StateWindow::is_maximized() {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  if (!GetWindowPlacement(window_, &placement)) return std::nullopt;
  return placement.showCmd == SW_SHOWMAXIMIZED;
}

}  // namespace tallyvine::win32
