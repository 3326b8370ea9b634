/*
 * Adapts a shell window to StateWindow, translating between the physical pixels the stored state
 * uses and the logical units the window's setters take, through the window's scale factor. The
 * setters report whether the underlying call succeeded, and the size and position getters always
 * return a value.
 */
#include "tallyvine/window_state/window_state.hpp"

namespace tallyvine::window_state {

bool ShellStateWindow::set_inner_size(Size s) {
  return window_.set_inner_size({logical(s.width), logical(s.height)}).has_value();
}

bool ShellStateWindow::set_outer_position(Position p) {
  // The window is placed by its inner corner, so the current offset between the inner and outer
  // corners is added to land the outer corner at p.
  const auto inner = window_.inner_position(), outer = window_.outer_position();
  return window_.set_inner_position({logical(p.x) + inner.x - outer.x, logical(p.y) + inner.y - outer.y}).has_value();
}

bool ShellStateWindow::maximize() {
  window_.maximize();
  return true;
}

std::optional<Size> ShellStateWindow::inner_size() {
  const auto s = window_.inner_size();
  return Size{physical(s.width), physical(s.height)};
}

std::optional<Position> ShellStateWindow::outer_position() {
  const auto p = window_.outer_position();
  return Position{physical(p.x), physical(p.y)};
}

std::optional<bool> ShellStateWindow::is_maximized() { return window_.is_maximized(); }

double ShellStateWindow::scale() const {
  const double s = window_.scale_factor();
  // A non-positive factor falls back to 1, so the conversions never divide by zero or flip sign.
  return s > 0 ? s : 1.0;
}

// Both conversions truncate toward zero: at scale 1.5, 1000 physical becomes 666 logical, which
// maps back to 999.
int ShellStateWindow::logical(int v) const { return static_cast<int>(static_cast<double>(v) / scale()); }
int ShellStateWindow::physical(int v) const { return static_cast<int>(static_cast<double>(v) * scale()); }

}  // namespace tallyvine::window_state
