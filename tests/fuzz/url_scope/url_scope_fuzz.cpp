// Feeds arbitrary text to the allow-list check of the shell's URL scopes. An
// admitted URL must, read again independently by GLib with libsoup's flags,
// carry no user information and name one of the scope's hosts on its port;
// and the form that is sent (the parsed URI written back out) must be
// admitted too.
#include <glib.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <tallyvine/shell/permissions.hpp>

namespace {

using tallyvine::shell::UrlPattern;

constexpr UrlPattern scope[] = {
    {"https", "*.supabase.co", ""},
    {"https", "accounts.google.com", ""},
    {"http", "127.0.0.1", "54321"},
    {"mailto", "soporte@tallyvine.com", ""},
};

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

void check_admitted(const std::string& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) std::abort();
  constexpr auto flags = GUriFlags(G_URI_FLAGS_HAS_PASSWORD | G_URI_FLAGS_ENCODED_PATH | G_URI_FLAGS_ENCODED_QUERY |
                                   G_URI_FLAGS_ENCODED_FRAGMENT | G_URI_FLAGS_SCHEME_NORMALIZE);
  std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(g_uri_parse(text.c_str(), flags, nullptr), g_uri_unref);
  if (!uri) std::abort();
  const std::string scheme = lower(g_uri_get_scheme(uri.get()));
  if (g_uri_get_userinfo(uri.get())) std::abort();
  if (scheme == "mailto") return;
  const char* raw_host = g_uri_get_host(uri.get());
  if (!raw_host) std::abort();
  const std::string host = lower(raw_host);
  const int port = g_uri_get_port(uri.get());
  if (scheme == "https") {
    const bool supabase = host.size() > 12 && host.ends_with(".supabase.co");
    if (!supabase && host != "accounts.google.com") std::abort();
    if (port != -1 && port != 443) std::abort();
  } else if (scheme == "http") {
    if (host != "127.0.0.1" || port != 54321) std::abort();
  } else {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (text.find('\0') != std::string::npos) return 0;  // cannot reach the check through a C string
  if (!tallyvine::shell::url_in_scope(scope, text)) return 0;
  check_admitted(text);
  const auto parsed = tallyvine::shell::ScopedUrl::parse(text);
  if (!parsed) std::abort();
  if (!tallyvine::shell::url_in_scope(scope, parsed)) std::abort();
  const std::string& sent = parsed.to_string();
  if (!tallyvine::shell::url_in_scope(scope, sent)) std::abort();
  return 0;
}
