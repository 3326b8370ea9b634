#include "tallyvine/integrations/deep_links.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tallyvine/integrations/page_events.hpp"
#include "tallyvine/integrations/unicode.hpp"
#include "tallyvine/json/json.hpp"

namespace tallyvine::integrations::deep_links {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

void percent_encode(std::string& out, char ch, std::string_view extra) {
  static constexpr char hex[] = "0123456789ABCDEF";
  auto c = static_cast<unsigned char>(ch);
  if (c <= 0x20 || c >= 0x7F || extra.find(ch) != std::string_view::npos) {
    out += '%';
    out += hex[c >> 4];
    out += hex[c & 0xF];
  } else {
    out += ch;
  }
}

std::string system_error(int code) { return std::strerror(code); }

std::optional<std::string> read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Replaces `path` with `content` through a temporary file in the same folder.
std::expected<void, std::string> replace_file(const std::filesystem::path& path, std::string_view content) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return std::unexpected(ec.message());
  std::filesystem::path tmp = path;
  tmp += ".tallyvine-new";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(system_error(errno));
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) (void)::fchmod(fd, st.st_mode & 07777);
  std::string_view rest = content;
  while (!rest.empty()) {
    ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      return std::unexpected(system_error(e));
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::close(fd) != 0 || ::rename(tmp.c_str(), path.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    return std::unexpected(system_error(e));
  }
  return {};
}

std::optional<std::string> home_folder() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home);
  struct passwd pw {};
  struct passwd* result = nullptr;
  std::array<char, 4096> buf{};
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &result) != 0 || !result || !pw.pw_dir ||
      pw.pw_dir[0] != '/')
    return std::nullopt;
  return std::string(pw.pw_dir);
}

std::filesystem::path xdg_dir(const char* variable, const std::string& home, const char* fallback) {
  const char* v = std::getenv(variable);
  if (v && v[0] == '/') return v;
  return std::filesystem::path(home) / fallback;
}

}  // namespace

std::optional<std::string> parse_url(std::string_view text) {
  // Leading and trailing C0 controls and spaces go, and tabs and line breaks
  // anywhere, as a URL parser does before anything else.
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  std::string s;
  for (char c : text)
    if (c != '\t' && c != '\n' && c != '\r') s += c;
  if (!json::is_valid_utf8(s)) return std::nullopt;

  std::size_t colon = s.find(':');
  if (colon == std::string::npos || colon == 0 || !is_alpha(s[0])) return std::nullopt;
  for (std::size_t i = 1; i < colon; ++i)
    if (!(is_alpha(s[i]) || is_digit(s[i]) || s[i] == '+' || s[i] == '-' || s[i] == '.')) return std::nullopt;

  std::string out;
  for (std::size_t i = 0; i < colon; ++i)
    out += static_cast<char>(s[i] >= 'A' && s[i] <= 'Z' ? s[i] - 'A' + 'a' : s[i]);
  out += ':';
  std::string_view rest = std::string_view(s).substr(colon + 1);

  std::string_view fragment, query;
  bool has_fragment = false, has_query = false;
  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    fragment = rest.substr(hash + 1);
    rest = rest.substr(0, hash);
    has_fragment = true;
  }
  if (auto q = rest.find('?'); q != std::string_view::npos) {
    query = rest.substr(q + 1);
    rest = rest.substr(0, q);
    has_query = true;
  }
  if (rest.starts_with("//")) {
    std::size_t end = rest.find('/', 2);
    std::string_view authority = rest.substr(2, end == std::string_view::npos ? std::string_view::npos : end - 2);
    // Characters no host may hold make the whole text not a URL.
    if (authority.find_first_of(" <>[]^|\\\"{}`") != std::string_view::npos) return std::nullopt;
    out += "//";
    for (char c : authority) percent_encode(out, c, "");
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
  }
  for (char c : rest) percent_encode(out, c, "\"<>`{}");
  if (has_query) {
    out += '?';
    for (char c : query) percent_encode(out, c, "\"<>");
  }
  if (has_fragment) {
    out += '#';
    for (char c : fragment) percent_encode(out, c, "\"<>`");
  }
  return out;
}

std::optional<std::string> start_url(std::span<const std::string> argv, std::span<const std::string_view> schemes) {
  if (argv.size() != 2) return std::nullopt;
  auto url = parse_url(argv[1]);
  if (!url) return std::nullopt;
  std::string_view url_scheme = std::string_view(*url).substr(0, url->find(':'));
  for (std::string_view s : schemes)
    if (s == url_scheme) return url;
  return std::nullopt;
}

std::optional<std::string> callback_target(std::string_view url) {
  // Command-line arguments need not be UTF-8; what reaches the page is.
  std::string decoded = unicode::decode_lossy(url);
  std::string_view text = unicode::trim(decoded);
  if (!text.starts_with(callback_prefix)) return std::nullopt;
  std::string_view remainder = text.substr(callback_prefix.size());
  if (!remainder.empty() && remainder.front() != '?' && remainder.front() != '#') return std::nullopt;
  return std::string(callback_path) + std::string(remainder);
}

void handle_deep_link(Host& host, std::string_view url) {
  if (auto target = callback_target(url)) page_events::navigate_to_callback(host, *target);
}

DeepLinkFacility::DeepLinkFacility(std::optional<std::string> start) {
  if (start) current_.push_back(std::move(*start));
}

void DeepLinkFacility::examine_second_launch(std::span<const std::string> argv) {
  auto url = start_url(argv);
  if (!url) return;
  current_ = {*url};
  // A listener may register another; iterate over a copy.
  auto listeners = listeners_;
  for (const auto& l : listeners) l(current_);
}

std::expected<void, std::string> startup(Host& host, DeepLinkFacility& facility,
                                         const std::filesystem::path& executable) {
  facility.on_open_url([&host](const std::vector<std::string>& urls) {
    for (const std::string& url : urls) handle_deep_link(host, url);
  });
  for (const std::string& url : facility.current()) handle_deep_link(host, url);
  return register_scheme(executable);
}

void on_second_launch(Host& host, DeepLinkFacility& facility, std::span<const std::string> argv,
                      std::string_view /*working_directory*/) {
  facility.examine_second_launch(argv);
  handle_launch_arguments(host, argv);
}

void handle_launch_arguments(Host& host, std::span<const std::string> argv) {
  for (const std::string& arg : argv) handle_deep_link(host, arg);
}

std::optional<std::filesystem::path> current_executable() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return p;
}

std::string exec_argument(std::string_view arg) {
  // Reserved characters of the Exec key make the argument quoted; inside the
  // quotes ", `, $ and \ take a backslash. Then the value's own escaping
  // doubles every backslash, and % is written %% so it is no field code.
  constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string quoted;
  if (arg.empty() || arg.find_first_of(reserved) != std::string_view::npos) {
    quoted += '"';
    for (char c : arg) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
      quoted += c;
    }
    quoted += '"';
  } else {
    quoted = arg;
  }
  std::string out;
  for (char c : quoted) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '%': out += "%%"; break;
      default: out += c;
    }
  }
  return out;
}

std::string desktop_entry(const std::filesystem::path& executable) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.0\n"
         "Name=Tallyvine\n"
         "Comment=Tallyvine - Plataforma de Comercio Local Inteligente\n"
         "Exec=" +
         exec_argument(executable.string()) +
         " %u\n"
         "Icon=com.orvex.tallyvine\n"
         "Terminal=false\n"
         "Categories=Office;\n"
         "MimeType=x-scheme-handler/tallyvine;\n";
}

std::string set_default_application(std::string_view mimeapps, std::string_view mime_type,
                                     std::string_view desktop_file) {
  // Line for line the edit `xdg-mime default` makes: the first line for the
  // type inside [Default Applications] is replaced, or the line is added at the
  // end of that section (before the blank lines that end it), or the section is
  // added at the end of the file.
  const std::string prefix = std::string(mime_type) + "=";
  const std::string line_for_type = prefix + std::string(desktop_file);
  std::vector<std::string_view> lines;
  while (!mimeapps.empty()) {
    auto lf = mimeapps.find('\n');
    lines.push_back(mimeapps.substr(0, lf));
    mimeapps = lf == std::string_view::npos ? std::string_view{} : mimeapps.substr(lf + 1);
  }
  std::string out;
  bool in_default = false, added = false, found = false;
  int blanks = 0;
  for (std::string_view original : lines) {
    std::string line(original);
    bool suppress = false;
    if (line.starts_with("[Default Applications]")) {
      in_default = true;
      found = true;
    } else if (line.starts_with("[")) {
      if (!added && in_default) {
        out += line_for_type + "\n";
        added = true;
      }
      in_default = false;
    } else if (line.empty()) {
      suppress = true;
      ++blanks;
    } else if (in_default && !added && line.starts_with(prefix)) {
      line = line_for_type;
      added = true;
    }
    if (!suppress) {
      for (; blanks > 0; --blanks) out += "\n";
      out += line + "\n";
    }
  }
  if (!added) {
    if (!found) out += "\n[Default Applications]\n";
    out += line_for_type + "\n";
  }
  for (; blanks > 0; --blanks) out += "\n";
  return out;
}

std::optional<XdgFolders> xdg_folders() {
  auto home = home_folder();
  if (!home) return std::nullopt;
  return XdgFolders{xdg_dir("XDG_DATA_HOME", *home, ".local/share"), xdg_dir("XDG_CONFIG_HOME", *home, ".config")};
}

std::expected<void, std::string> register_scheme(const std::filesystem::path& executable, const XdgFolders& folders) {
  std::filesystem::path entry = folders.data_home / "applications" / desktop_id;
  std::string content = desktop_entry(executable);
  // Rewritten only when it changed, so desktops watching the folder do not
  // rescan at every start.
  if (read_file(entry) != content) {
    if (auto r = replace_file(entry, content); !r) return r;
  }
  std::filesystem::path list = folders.config_home / "mimeapps.list";
  std::error_code ec;
  bool exists = std::filesystem::exists(list, ec);
  std::optional<std::string> old = read_file(list);
  if (exists && !old) return std::unexpected(system_error(EACCES));
  std::string updated = set_default_application(old.value_or(""), scheme_mime_type, desktop_id);
  if (old != updated) {
    if (auto r = replace_file(list, updated); !r) return r;
  }
  return {};
}

std::expected<void, std::string> register_scheme(const std::filesystem::path& executable) {
  auto folders = xdg_folders();
  if (!folders) return std::unexpected(std::string("no home folder to register the tallyvine URL scheme in"));
  return register_scheme(executable, *folders);
}

}  // namespace tallyvine::integrations::deep_links
