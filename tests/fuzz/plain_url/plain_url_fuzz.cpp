// Feeds arbitrary text to the plain URL parser of the Windows build and to
// GLib's parser with the flags libsoup uses for HTTP. Whatever the plain
// parser accepts, GLib must accept too and read into the same scheme, user
// information, host, port, path, query and fragment; the plain parser's
// written-out form must be GLib's, and reading that form again must give the
// same parts (it is what the Windows build hands on).
#include <glib.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <tallyvine/shell/permissions.hpp>

namespace {

using tallyvine::shell::UrlParts;

std::optional<std::string> text_or_none(const char* text) {
  if (!text) return std::nullopt;
  return std::string(text);
}

bool same(const UrlParts& a, const UrlParts& b) {
  return a.scheme == b.scheme && a.userinfo == b.userinfo && a.host == b.host && a.port == b.port && a.path == b.path &&
         a.query == b.query && a.fragment == b.fragment;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto plain = tallyvine::shell::parse_plain_url(text);
  if (!plain) return 0;
  if (text.find('\0') != std::string::npos) std::abort();  // a C string would end there
  constexpr auto flags = GUriFlags(G_URI_FLAGS_HAS_PASSWORD | G_URI_FLAGS_ENCODED_PATH | G_URI_FLAGS_ENCODED_QUERY |
                                   G_URI_FLAGS_ENCODED_FRAGMENT | G_URI_FLAGS_SCHEME_NORMALIZE);
  std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(g_uri_parse(text.c_str(), flags, nullptr), g_uri_unref);
  if (!uri) std::abort();
  const UrlParts glib{
      .scheme = g_uri_get_scheme(uri.get()),
      .userinfo = text_or_none(g_uri_get_userinfo(uri.get())),
      .host = text_or_none(g_uri_get_host(uri.get())),
      .port = g_uri_get_port(uri.get()),
      .path = g_uri_get_path(uri.get()),
      .query = text_or_none(g_uri_get_query(uri.get())),
      .fragment = text_or_none(g_uri_get_fragment(uri.get())),
  };
  if (!same(*plain, glib)) std::abort();
  std::unique_ptr<char, decltype(&g_free)> written(g_uri_to_string(uri.get()), g_free);
  const std::string sent = tallyvine::shell::url_text(*plain);
  if (sent != written.get()) std::abort();
  const auto again = tallyvine::shell::parse_plain_url(sent);
  if (!again || !same(*again, *plain)) std::abort();
  return 0;
}
