#include <tallyvine/updater/feed.hpp>

#include <glib.h>

#include <nlohmann/json.hpp>

namespace tallyvine::updater {

std::string_view current_platform() {
#if defined(__linux__) && defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__linux__) && defined(__aarch64__)
  return "linux-aarch64";
#elif defined(_WIN32) && (defined(_M_X64) || defined(__x86_64__))
  return "windows-x86_64";
#elif defined(_WIN32) && (defined(_M_ARM64) || defined(__aarch64__))
  return "windows-aarch64";
#else
  return "unknown";
#endif
}

namespace {

std::unexpected<Error> bad_feed(std::string_view what) {
  return fail(Code::bad_feed, "El servidor de actualizaciones respondió con un documento no válido (" +
                                  std::string(what) + ").");
}

bool is_rfc3339(const std::string& text) {
  // GLib's ISO 8601 reader with no default zone insists on an explicit offset,
  // which is the part of RFC 3339 that matters here.
  GDateTime* dt = g_date_time_new_from_iso8601(text.c_str(), nullptr);
  if (!dt) return false;
  g_date_time_unref(dt);
  return true;
}

}  // namespace

Result<Feed> parse_feed(std::string_view body, std::string_view platform) {
  if (body.size() > max_feed_bytes) return bad_feed("demasiado grande");
  const auto doc = nlohmann::json::parse(body.begin(), body.end(), nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return bad_feed("no es JSON");
  if (!doc.is_object()) return bad_feed("no es un objeto");

  Feed feed;
  const auto version = doc.find("version");
  if (version == doc.end() || !version->is_string()) return bad_feed("falta \"version\"");
  feed.version = version->get<std::string>();
  if (auto v = parse_version(feed.version); !v) return std::unexpected(v.error());

  if (const auto notes = doc.find("notes"); notes != doc.end() && !notes->is_null()) {
    if (!notes->is_string()) return bad_feed("\"notes\" no es texto");
    feed.notes = notes->get<std::string>();
  }
  if (const auto date = doc.find("pub_date"); date != doc.end() && !date->is_null()) {
    if (!date->is_string()) return bad_feed("\"pub_date\" no es texto");
    feed.pub_date = date->get<std::string>();
    if (!is_rfc3339(feed.pub_date)) return bad_feed("\"pub_date\" no es una fecha RFC 3339");
  }

  const auto platforms = doc.find("platforms");
  if (platforms == doc.end() || !platforms->is_object()) return bad_feed("falta \"platforms\"");
  const auto entry = platforms->find(std::string(platform));
  if (entry == platforms->end()) return feed;
  if (!entry->is_object()) return bad_feed("la entrada de la plataforma no es un objeto");
  const auto url = entry->find("url");
  const auto signature = entry->find("signature");
  if (url == entry->end() || !url->is_string() || url->get_ref<const std::string&>().empty())
    return bad_feed("falta \"url\"");
  if (signature == entry->end() || !signature->is_string()) return bad_feed("falta \"signature\"");

  PlatformEntry out;
  out.url = url->get<std::string>();
  out.signature_text = signature->get<std::string>();
  auto parsed = minisign::parse_signature(out.signature_text);
  if (!parsed) return std::unexpected(parsed.error());
  out.signature = std::move(*parsed);
  feed.entry = std::move(out);
  feed.entry_json = entry->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return feed;
}

}  // namespace tallyvine::updater
