// Scoped URLs on Linux: parsed by GLib with the flags libsoup uses for HTTP.
// The GUri goes to libsoup as it is, and the opener gets GLib's written-out
// form of it.
#include <glib.h>

#include <tallyvine/shell/permissions.hpp>

namespace tallyvine::shell {

namespace {

std::optional<std::string> text_or_none(const char* text) {
  if (!text) return std::nullopt;
  return std::string(text);
}

}  // namespace

ScopedUrl ScopedUrl::parse(std::string_view text) {
  ScopedUrl url;
  // Control characters and blanks are refused outright: browsers drop tabs and
  // newlines inside a URL, GLib keeps or refuses them, and a URL that two
  // parsers read differently has no business in an allow-list.
  for (char c : text)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return url;
  const std::string copy(text);
  constexpr auto http_flags = GUriFlags(G_URI_FLAGS_HAS_PASSWORD | G_URI_FLAGS_ENCODED_PATH |
                                        G_URI_FLAGS_ENCODED_QUERY | G_URI_FLAGS_ENCODED_FRAGMENT |
                                        G_URI_FLAGS_SCHEME_NORMALIZE);
  GUri* uri = g_uri_parse(copy.c_str(), http_flags, nullptr);
  if (!uri) return url;
  url.native_ = std::shared_ptr<void>(uri, [](void* p) { g_uri_unref(static_cast<GUri*>(p)); });
  url.parsed_ = true;
  url.parts_ = UrlParts{
      .scheme = g_uri_get_scheme(uri),
      .userinfo = text_or_none(g_uri_get_userinfo(uri)),
      .host = text_or_none(g_uri_get_host(uri)),
      .port = g_uri_get_port(uri),
      .path = g_uri_get_path(uri),
      .query = text_or_none(g_uri_get_query(uri)),
      .fragment = text_or_none(g_uri_get_fragment(uri)),
  };
  char* written = g_uri_to_string(uri);
  url.text_ = written ? written : "";
  g_free(written);
  return url;
}

}  // namespace tallyvine::shell
