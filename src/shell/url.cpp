// The plain URL parser and the written-out form of a parsed URL. The Windows
// build parses scoped URLs with it; on Linux, url_glib.cpp parses them with
// GLib, and tests/fuzz/plain_url keeps the two in agreement.
#include <tallyvine/shell/permissions.hpp>

#include <utility>

namespace tallyvine::shell {

namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_upper_hex(char c) { return is_digit(c) || (c >= 'A' && c <= 'F'); }
bool is_unreserved(char c) { return is_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

int uppercase_hex_value(char c) { return is_digit(c) ? c - '0' : c - 'A' + 10; }

// GLib's default ports of the schemes it normalises.
int scheme_default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return -1;
}

// A path, query or fragment that GLib keeps exactly as written: its percent
// escapes are complete, in upper case and of characters that GLib would not
// decode.
bool is_kept_as_written(std::string_view part) {
  for (std::size_t i = 0; i < part.size(); ++i) {
    if (part[i] != '%') continue;
    if (i + 2 >= part.size() || !is_upper_hex(part[i + 1]) || !is_upper_hex(part[i + 2])) return false;
    if (is_unreserved(static_cast<char>(uppercase_hex_value(part[i + 1]) * 16 + uppercase_hex_value(part[i + 2]))))
      return false;
    i += 2;
  }
  return true;
}

bool has_dot_segment(std::string_view path) {
  while (true) {
    const auto slash = path.find('/');
    const std::string_view segment = path.substr(0, slash);
    if (segment == "." || segment == "..") return true;
    if (slash == std::string_view::npos) return false;
    path.remove_prefix(slash + 1);
  }
}

}  // namespace

std::optional<UrlParts> parse_plain_url(std::string_view text) {
  // The characters of RFC 3986 outside an IP literal; anything else (blanks,
  // controls, a backslash, quotes, braces, bytes above ASCII) is refused.
  constexpr std::string_view punctuation = "-._~:/?#@!$&'()*+,;=%";
  for (char c : text)
    if (!is_alpha(c) && !is_digit(c) && punctuation.find(c) == std::string_view::npos) return std::nullopt;

  std::size_t i = 0;
  while (i < text.size() &&
         (is_alpha(text[i]) || (i > 0 && (is_digit(text[i]) || text[i] == '+' || text[i] == '-' || text[i] == '.'))))
    ++i;
  if (i == 0 || i == text.size() || text[i] != ':') return std::nullopt;
  UrlParts parts;
  for (char c : text.substr(0, i)) parts.scheme += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  std::string_view rest = text.substr(i + 1);

  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const auto end = rest.find_first_of("/?#");
    const std::string_view authority = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    const auto colon = authority.find(':');
    const std::string_view host = authority.substr(0, colon);
    if (host.empty()) return std::nullopt;
    for (char c : host)
      if (!is_unreserved(c)) return std::nullopt;
    parts.host = std::string(host);
    if (colon != std::string_view::npos) {
      const std::string_view port = authority.substr(colon + 1);
      if (port.empty()) return std::nullopt;
      int value = 0;
      for (char c : port) {
        if (!is_digit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > 65535) return std::nullopt;
      }
      parts.port = value;
    }
  }
  if (parts.port == -1) parts.port = scheme_default_port(parts.scheme);

  const auto hash = rest.find('#');
  if (hash != std::string_view::npos) {
    const std::string_view fragment = rest.substr(hash + 1);
    if (fragment.find('#') != std::string_view::npos || !is_kept_as_written(fragment)) return std::nullopt;
    parts.fragment = std::string(fragment);
    rest = rest.substr(0, hash);
  }
  const auto question = rest.find('?');
  if (question != std::string_view::npos) {
    const std::string_view query = rest.substr(question + 1);
    if (!is_kept_as_written(query)) return std::nullopt;
    parts.query = std::string(query);
    rest = rest.substr(0, question);
  }
  if (!is_kept_as_written(rest) || has_dot_segment(rest)) return std::nullopt;
  parts.path = std::string(rest);
  const bool web = parts.scheme == "http" || parts.scheme == "https" || parts.scheme == "ws" || parts.scheme == "wss";
  if (web && parts.path.empty()) parts.path.push_back('/');
  return parts;
}

std::string url_text(const UrlParts& parts) {
  // Appended piece by piece: GCC 12 at -O3 reports a false -Wrestrict for a
  // literal added to a temporary string ("?" + text).
  std::string out = parts.scheme;
  out += ':';
  if (parts.host) {
    out += "//";
    if (parts.userinfo) {
      out += *parts.userinfo;
      out += '@';
    }
    out += *parts.host;
    if (parts.port != -1 && parts.port != scheme_default_port(parts.scheme)) {
      out += ':';
      out += std::to_string(parts.port);
    }
  }
  out += parts.path;
  if (parts.query) {
    out += '?';
    out += *parts.query;
  }
  if (parts.fragment) {
    out += '#';
    out += *parts.fragment;
  }
  return out;
}

#ifdef _WIN32
ScopedUrl ScopedUrl::parse(std::string_view text) {
  ScopedUrl url;
  auto parts = parse_plain_url(text);
  if (!parts) return url;
  url.parsed_ = true;
  url.parts_ = std::move(*parts);
  url.text_ = url_text(url.parts_);
  return url;
}
#endif

}  // namespace tallyvine::shell
