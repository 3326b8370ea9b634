#include <tallyvine/shell/deep_links.hpp>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include <tallyvine/platform/unicode.hpp>
// The registration files are written on Linux only (the Windows build
// registers the scheme in the registry), and not in the fuzz target below.
#if !defined(TALLYVINE_DEEP_LINK_RULES_ONLY) && !defined(_WIN32)
#define TALLYVINE_DEEP_LINK_FILES 1
#include <tallyvine/platform/files.hpp>
#endif

namespace tallyvine::shell::deep_links {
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

// The fuzz target of these rules is built by clang 14, whose std::expected
// cannot hold a type with a destructor; it leaves out the file writing, which
// the integration tests cover.
#ifdef TALLYVINE_DEEP_LINK_FILES
std::optional<std::string> read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Replaces the file `path` names with `content`: through a temporary file
// beside the final target, flushed to disk and then renamed onto the target,
// so a crash leaves either the old file or the new one, and a link at `path`
// stays a link (dotfile managers keep mimeapps.list and desktop entries as
// links into their repository). The old file's permissions are kept.
Result<void> replace_file(const std::filesystem::path& path, std::string_view content) {
  namespace files = platform::files;
  auto written = files::write_file(path, content,
                                   {.mode = files::Write::replace,
                                    .create_folders = true,
                                    .through_links = true,
                                    .sync = true,
                                    .temporary_suffix = ".tallyvine-new"});
  if (!written) return fail(written.error().message());
  return {};
}

#endif  // TALLYVINE_DEEP_LINK_FILES

// A desktop entry value: backslash and control characters escaped.
std::string entry_value(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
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
  if (!platform::unicode::is_valid(s)) return std::nullopt;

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

std::vector<std::string> program_arguments(std::span<const std::string> argv) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < argv.size(); ++i)
    if (i == 0 || (argv[i] != "--automation" && argv[i] != "--dev")) out.push_back(argv[i]);
  return out;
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
  std::string out = entry_value(quoted);
  std::string escaped;
  for (char c : out) {
    if (c == '%') escaped += "%%";
    else escaped += c;
  }
  return escaped;
}

std::string desktop_file_name(const Identity& identity) { return std::string(identity.identifier) + ".desktop"; }

std::string desktop_entry(const std::filesystem::path& executable, const Identity& identity,
                          std::span<const std::string_view> schemes) {
  // The entry shares its name with the installed one and shadows it for this
  // user, so it keeps that entry's visible fields: hiding it (NoDisplay) would
  // take the application out of the user's menus.
  std::string mime;
  for (std::string_view s : schemes) mime += "x-scheme-handler/" + std::string(s) + ";";
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.0\n"
         "Name=" +
         entry_value(identity.product_name) + "\n" +
         (identity.description.empty() ? "" : "Comment=" + entry_value(identity.description) + "\n") +
         "Exec=" + exec_argument(executable.string()) +
         " %u\n"
         "Icon=" +
         entry_value(identity.identifier) +
         "\n"
         "Terminal=false\n"
         "Categories=Office;Finance;\n"
         "MimeType=" +
         mime +
         "\n"
         "StartupWMClass=" +
         entry_value(identity.identifier) + "\n";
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

#ifdef TALLYVINE_DEEP_LINK_FILES
Result<void> register_schemes(const std::filesystem::path& executable, const Identity& identity,
                              std::span<const std::string_view> schemes, const XdgFolders& folders) {
  const std::string desktop_file = desktop_file_name(identity);
  const std::filesystem::path entry = folders.data_home / "applications" / desktop_file;
  const std::string content = desktop_entry(executable, identity, schemes);
  // Rewritten only when it changed, so desktops watching the folder do not
  // rescan at every start.
  if (read_file(entry) != content) {
    if (auto r = replace_file(entry, content); !r) return std::unexpected(r.error());
  }
  const std::filesystem::path list = folders.config_home / "mimeapps.list";
  std::error_code ec;
  const bool exists = std::filesystem::exists(list, ec);
  const std::optional<std::string> old = read_file(list);
  if (exists && !old) return fail("cannot read " + list.string() + ": " + std::strerror(EACCES));
  std::string updated = old.value_or("");
  for (std::string_view s : schemes)
    updated = set_default_application(updated, "x-scheme-handler/" + std::string(s), desktop_file);
  if (old != updated) {
    if (auto r = replace_file(list, updated); !r) return std::unexpected(r.error());
  }
  return {};
}
#endif  // TALLYVINE_DEEP_LINK_FILES

}  // namespace tallyvine::shell::deep_links
