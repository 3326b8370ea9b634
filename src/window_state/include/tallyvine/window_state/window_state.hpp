#pragma once
// The main window's persisted placement: the record, its file format and path,
// restore at start and the save listener. No platform types: the shell adapts
// its window to StateWindow and forwards its window events.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <tallyvine/settings.hpp>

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

struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
struct Position {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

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

enum class WindowEvent { resized, moved, close_requested, other };

// Applies the stored placement once at start: size (raised to the minimum),
// then position as stored, then maximize; a failing step is skipped. Nothing
// happens without a path, without a file or with an invalid document.
void restore(StateWindow& window, const std::optional<std::filesystem::path>& file);

// The listener: on resize, move and close request, saves the window's current
// placement; every other event is ignored. All failures are silent.
void on_window_event(StateWindow& window, WindowEvent event, const std::optional<std::filesystem::path>& file);

}  // namespace tallyvine::window_state
