#include "tallyvine/window_state/window_state.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "tallyvine/json/json.hpp"

namespace tallyvine::window_state {
namespace {

constexpr std::array<std::string_view, 5> field_names = {"width", "height", "x", "y", "maximized"};

std::optional<PersistedWindowState> from_values(const std::array<const json::Value*, 5>& v) {
  auto width = json::as_u32(*v[0]);
  auto height = json::as_u32(*v[1]);
  auto x = json::as_i32(*v[2]);
  auto y = json::as_i32(*v[3]);
  if (!width || !height || !x || !y || v[4]->kind != json::Value::Kind::boolean) return std::nullopt;
  return PersistedWindowState{*width, *height, *x, *y, v[4]->boolean};
}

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

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::optional<PersistedWindowState> parse(std::string_view text) {
  auto doc = json::parse(text);
  if (!doc) return std::nullopt;
  std::array<const json::Value*, 5> values{};
  if (doc->kind == json::Value::Kind::array) {
    if (doc->items.size() != values.size()) return std::nullopt;
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = &doc->items[i];
    return from_values(values);
  }
  if (doc->kind != json::Value::Kind::object) return std::nullopt;
  for (const auto& [key, value] : doc->members) {
    for (std::size_t i = 0; i < field_names.size(); ++i) {
      if (key != field_names[i]) continue;
      if (values[i]) return std::nullopt;  // repeated key
      values[i] = &value;
    }
  }
  for (const auto* v : values)
    if (!v) return std::nullopt;
  return from_values(values);
}

std::string format(const PersistedWindowState& s) {
  std::string out;
  out.reserve(80);
  out += "{\"width\":";
  out += std::to_string(s.width);
  out += ",\"height\":";
  out += std::to_string(s.height);
  out += ",\"x\":";
  out += std::to_string(s.x);
  out += ",\"y\":";
  out += std::to_string(s.y);
  out += ",\"maximized\":";
  out += s.maximized ? "true" : "false";
  out += '}';
  return out;
}

PersistedWindowState clamp_to_minimum(PersistedWindowState s) {
  if (s.width <= min_width) s.width = min_width;
  if (s.height <= min_height) s.height = min_height;
  return s;
}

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
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return false;

  // Replacing the file by rename would overwrite a file the user made
  // read-only, which an in-place write never could; such a file keeps its
  // content. The permission bits are checked rather than access(2) so the rule
  // holds for a privileged user too.
  std::optional<mode_t> old_mode;
  struct stat st {};
  if (::stat(file.c_str(), &st) == 0) {
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(file.c_str(), W_OK) != 0) return false;
    old_mode = st.st_mode & 07777;
  }

  // One writer only (the single instance's user-interface thread), so a fixed
  // temporary name suffices and a leftover from a crash is simply reused.
  std::filesystem::path tmp = file;
  tmp += ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  // Keep the mode of the file being replaced; a new file gets the umask's.
  if (old_mode) (void)::fchmod(fd, *old_mode);
  std::string text = format(state);
  bool ok = write_all(fd, text);
  if (::close(fd) != 0) ok = false;
  if (!ok || ::rename(tmp.c_str(), file.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

void restore(StateWindow& window, const std::optional<std::filesystem::path>& file) {
  if (!file) return;
  auto stored = load(*file);
  if (!stored) return;
  PersistedWindowState s = clamp_to_minimum(*stored);
  (void)window.set_inner_size({s.width, s.height});
  (void)window.set_outer_position({s.x, s.y});
  if (s.maximized) (void)window.maximize();
}

void on_window_event(StateWindow& window, WindowEvent event, const std::optional<std::filesystem::path>& file) {
  if (event != WindowEvent::resized && event != WindowEvent::moved && event != WindowEvent::close_requested) return;
  auto size = window.inner_size();
  if (!size) return;
  auto position = window.outer_position();
  if (!position) return;
  bool maximized = window.is_maximized().value_or(false);
  if (!file) return;
  (void)save(*file, PersistedWindowState{size->width, size->height, position->x, position->y, maximized});
}

}  // namespace tallyvine::window_state
