/*
 * Turns the body of the release feed into a Feed for one platform. Anything too large, nested too
 * deeply, not a JSON object or missing a required member is refused with a Spanish bad_feed
 * message. parse_feed checks size and depth first, parses without exceptions, and then validates
 * the version, the optional notes and pub_date, and the platform's entry. For that entry it also
 * parses the minisign signature and keeps a compact serialized copy. current_platform supplies the
 * platform key that is looked up in "platforms".
 */
#include <tallyvine/updater/feed.hpp>

#include <nlohmann/json.hpp>
#include <tallyvine/shell/json_depth.hpp>

namespace tallyvine::updater {

// Chosen at compile time. Any other OS or architecture gets "unknown", which is looked up like any
// other key.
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
  return fail(Code::bad_feed,
              "El servidor de actualizaciones respondió con un documento no válido (" + std::string(what) + ").");
}

// RFC 3339 date-time: 2026-12-15T08:00:00Z, with optional fractions of a
// second and a numeric offset instead of Z. Written out rather than taken from
// a platform library so that every backend reads the feed alike.
bool is_rfc3339(std::string_view t) {
  std::size_t at = 0;
  // Reads exactly n digits and moves past them even when the value is out of range. It then
  // reports whether the value lies in [lo, hi]: "13" as a month reads as 13 and fails.
  const auto digits = [&](std::size_t n, int lo, int hi, int* out = nullptr) {
    if (at + n > t.size()) return false;
    int v = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const char c = t[at + i];
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    at += n;
    if (out) *out = v;
    return v >= lo && v <= hi;
  };
  // Consumes one character if it is any of `chars`, so "Tt" and "Zz" accept either case.
  const auto literal = [&](std::string_view chars) {
    if (at >= t.size() || chars.find(t[at]) == std::string_view::npos) return false;
    ++at;
    return true;
  };
  int year = 0, month = 0, day = 0;
  if (!digits(4, 0, 9999, &year) || !literal("-") || !digits(2, 1, 12, &month) || !literal("-") ||
      !digits(2, 1, 31, &day))
    return false;
  // February gets 29 here. The next check refuses the 29th outside leap years: 2100-02-29 fails
  // because 2100 is divisible by 100 but not by 400.
  static constexpr int month_days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > month_days[month - 1] || (month == 2 && day == 29 && !leap)) return false;
  // The seconds range stops at 60 rather than 59, so a leap second passes.
  if (!literal("Tt") || !digits(2, 0, 23) || !literal(":") || !digits(2, 0, 59) || !literal(":") || !digits(2, 0, 60))
    return false;
  // A fraction may have any number of digits but needs at least one, so "08:00:00.Z" is refused.
  if (at < t.size() && t[at] == '.') {
    ++at;
    const std::size_t start = at;
    while (at < t.size() && t[at] >= '0' && t[at] <= '9') ++at;
    if (at == start) return false;
  }
  if (literal("Zz")) return at == t.size();
  // A numeric offset must be ±hh:mm, and any trailing character fails the final length check.
  if (!literal("+-") || !digits(2, 0, 23) || !literal(":") || !digits(2, 0, 59)) return false;
  return at == t.size();
}

}  // namespace

Result<Feed> parse_feed(std::string_view body, std::string_view platform) {
  if (body.size() > max_feed_bytes) return bad_feed("demasiado grande");
  if (shell::nests_deeper_than<nlohmann::json>(body, max_feed_depth)) return bad_feed("anidado demasiado profundo");
  // With exceptions off, malformed JSON yields a discarded value instead of throwing.
  const auto doc = nlohmann::json::parse(body.begin(), body.end(), nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return bad_feed("no es JSON");
  if (!doc.is_object()) return bad_feed("no es un objeto");

  Feed feed;
  const auto version = doc.find("version");
  if (version == doc.end() || !version->is_string()) return bad_feed("falta \"version\"");
  feed.version = version->get<std::string>();
  // A non-semantic version returns parse_version's own error rather than bad_feed.
  if (auto v = parse_version(feed.version); !v) return std::unexpected(v.error());

  // A null member counts as absent, so the field stays an empty string.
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
  // A feed without this platform is not an error: it is returned with no entry.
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
  // The signature is parsed here, so a malformed one rejects the whole feed.
  auto parsed = minisign::parse_signature(out.signature_text);
  if (!parsed) return std::unexpected(parsed.error());
  out.signature = std::move(*parsed);
  feed.entry = std::move(out);
  // Indent -1 gives compact JSON, and the replace handler substitutes invalid UTF-8 instead of
  // throwing.
  feed.entry_json = entry->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return feed;
}

}  // namespace tallyvine::updater
