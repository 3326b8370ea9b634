// The placement file on disk and the listener that keeps it: where it lives,
// reading it back, and replacing it on every resize and move.
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>

#include <tallyvine/platform/files.hpp>

#include "tallyvine/window_state/window_state.hpp"

namespace tallyvine::window_state {
namespace {

std::optional<std::string> read_file(const std::filesystem::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buf[4096];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    // The record is a few dozen bytes; a huge file is not ours to parse.
    if (text.size() > (1u << 20)) {
      ::close(fd);
      return std::nullopt;
    }
  }
  ::close(fd);
  return text;
}

}  // namespace

std::optional<std::filesystem::path> default_file_path() {
  std::filesystem::path base;
  const char* state_home = std::getenv("XDG_STATE_HOME");
  // Relative values are ignored, as the XDG base-directory rules ask.
  if (state_home && state_home[0] == '/') {
    base = state_home;
  } else {
    const char* home = std::getenv("HOME");
    std::string home_dir;
    if (home && home[0] == '/') {
      home_dir = home;
    } else {
      struct passwd pw {};
      struct passwd* result = nullptr;
      std::array<char, 4096> buf{};
      if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &result) != 0 || !result || !pw.pw_dir ||
          pw.pw_dir[0] != '/')
        return std::nullopt;
      home_dir = pw.pw_dir;
    }
    base = std::filesystem::path(home_dir) / ".local" / "state";
  }
  return base / app_identifier / file_name;
}

std::optional<PersistedWindowState> load(const std::filesystem::path& file) {
  auto text = read_file(file);
  if (!text) return std::nullopt;
  return parse(*text);
}

bool save(const std::filesystem::path& file, const PersistedWindowState& state) {
  // One writer only (the single instance's user-interface thread), so a fixed
  // temporary name suffices. A file the user made read-only keeps its content,
  // as an in-place write would.
  return platform::files::write_file(file, format(state),
                                     {.mode = platform::files::Write::replace,
                                      .new_file_permissions = 0666,
                                      .create_folders = true,
                                      .respect_read_only = true})
      .has_value();
}

void restore(StateWindow& window, const std::optional<std::filesystem::path>& file) {
  if (!file) return;
  if (auto stored = load(*file)) apply(window, *stored);
}

void on_window_event(StateWindow& window, shell::WindowEvent::Kind, const std::optional<std::filesystem::path>& file) {
  if (!file) return;
  if (auto now = current(window)) (void)save(*file, *now);
}

}  // namespace tallyvine::window_state
