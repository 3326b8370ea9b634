#pragma once
// The main window's persisted placement: the record, its file format and path,
// restore at start and the save listener. It speaks the shell's geometry and
// window events; the shell adapts its window to StateWindow (which is also the
// seam the tests fake) and forwards its window events as they come.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <tallyvine/settings.hpp>
#include <tallyvine/shell/window.hpp>

namespace tallyvine::window_state {

struct PersistedWindowState {
  std::uint32_t width = 0;   // inner width, physical pixels
  std::uint32_t height = 0;  // inner height, physical pixels
  std::int32_t x = 0;        // outer top-left corner, physical pixels
  std::int32_t y = 0;
  bool maximized = false;

  friend bool operator==(const PersistedWindowState&, const PersistedWindowState&) = default;
};

// The smallest inner size a restored window gets; the same as the window's
// configured minimum.
inline constexpr auto min_width = static_cast<std::uint32_t>(settings::min_window_width);
inline constexpr auto min_height = static_cast<std::uint32_t>(settings::min_window_height);

inline constexpr std::string_view app_identifier = settings::app_identifier;
inline constexpr std::string_view file_name = "window-state.json";

// Reads the file's text. Accepts an object with the five keys exactly once each
// in any order (other keys skipped whatever their value) or an array of exactly
// five values in field order; integers only, in range; white space around the
// document only; the text must be UTF-8.
std::optional<PersistedWindowState> parse(std::string_view text);

// The compact form: {"width":1280,"height":800,"x":312,"y":120,"maximized":false}
std::string format(const PersistedWindowState& state);

// Raises a stored size to the minimum.
PersistedWindowState clamp_to_minimum(PersistedWindowState state);

// $XDG_STATE_HOME/<app identifier>/window-state.json, with ~/.local/state
// when XDG_STATE_HOME is unset, empty or relative; nullopt when no home folder
// can be found.
std::optional<std::filesystem::path> default_file_path();

// Reads and parses the file; nullopt on any failure.
std::optional<PersistedWindowState> load(const std::filesystem::path& file);

// Writes the record, creating the folder with its parents when missing. The new
// content goes to a temporary file in the same folder that is then renamed over
// the old one, so an interrupted write never leaves a truncated file. A file
// without any write permission is left alone, as the user asked. False on any
// failure; callers ignore it.
bool save(const std::filesystem::path& file, const PersistedWindowState& state);

using Size = shell::Size;
using Position = shell::Position;

// The main window as placement persistence sees it. Sizes and positions are
// physical pixels. Setters return false on failure, queries nullopt.
class StateWindow {
 public:
  virtual ~StateWindow() = default;
  virtual bool set_inner_size(Size size) = 0;
  virtual bool set_outer_position(Position position) = 0;
  virtual bool maximize() = 0;
  virtual std::optional<Size> inner_size() = 0;
  virtual std::optional<Position> outer_position() = 0;
  virtual std::optional<bool> is_maximized() = 0;
};

// The shell's window as placement persistence sees it. The stored placement is
// in physical pixels and the shell's window speaks logical pixels, so sizes and
// positions are scaled on the way in and out; the shell positions windows by
// their inner area, so the frame's offset turns a stored outer position into
// that.
class ShellStateWindow final : public StateWindow {
 public:
  explicit ShellStateWindow(shell::Window& window) : window_(window) {}
  bool set_inner_size(Size size) override;
  bool set_outer_position(Position position) override;
  bool maximize() override;
  std::optional<Size> inner_size() override;
  std::optional<Position> outer_position() override;
  std::optional<bool> is_maximized() override;

 private:
  double scale() const;
  int logical(int v) const;
  int physical(int v) const;
  shell::Window& window_;
};

// Applies a stored placement: size (raised to the minimum, and lowered to the
// largest the shell's geometry holds), then position as stored, then
// maximize; a failing step is skipped.
void apply(StateWindow& window, const PersistedWindowState& stored);

// The window's placement now; nullopt when a query fails or a size is not
// positive.
std::optional<PersistedWindowState> current(StateWindow& window);

// Applies the stored placement once at start (apply). Nothing happens without
// a path, without a file or with an invalid document.
void restore(StateWindow& window, const std::optional<std::filesystem::path>& file);

// The listener: on every window event (resize, move, close request) saves the
// window's current placement. A size that is not positive counts as a failed
// query. All failures are silent.
void on_window_event(StateWindow& window, shell::WindowEvent::Kind event,
                     const std::optional<std::filesystem::path>& file);

}  // namespace tallyvine::window_state
