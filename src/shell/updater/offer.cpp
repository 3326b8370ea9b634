/*
 * Decides whether a feed offers an installable release. read_offer parses the feed and drops it
 * when this platform has no entry or nothing newer. It then checks the key id and the global
 * signature, and passes the verified comment to check_release. check_release requires the signed
 * comment to match product, platform and offered version, and that version to be newer than the
 * installed one.
 */
#include "offer.hpp"

#include <tallyvine/updater/version.hpp>

namespace tallyvine::updater {

// The feed's own "version" is not signed: without the check of the trusted
// comment, whoever serves the feed could offer an old release, or another
// platform's build, under a newer number.
Result<void> check_release(std::string_view verified_comment, std::string_view offered, std::string_view platform,
                           std::string_view installed) {
  const auto refused = [] {
    return fail(Code::wrong_release,
                "La firma de la actualización corresponde a otra versión o plataforma de Tallyvine; no se instalará.");
  };
  const auto release = minisign::parse_release_comment(verified_comment);
  // For example, comment "prod 2.0.0 linux" passes only when offered is "2.0.0" and platform is
  // "linux".
  if (!release || release->product != release_product || release->platform != platform || release->version != offered)
    return refused();
  auto newer = is_newer(release->version, installed);
  // A version that cannot be compared is reported as that error, not as a refused release.
  if (!newer) return std::unexpected(newer.error());
  if (!*newer) return refused();
  return {};
}

Result<std::optional<Offer>> read_offer(std::string_view body, const minisign::PublicKey& key,
                                        std::string_view platform, std::string_view installed) {
  auto feed = parse_feed(body, platform);
  if (!feed) return std::unexpected(feed.error());
  const std::optional<PlatformEntry>& entry = feed->entry;
  // A feed without this platform is "no offer", not an error.
  if (!entry) return std::nullopt;
  auto newer = is_newer(feed->version, installed);
  if (!newer) return std::unexpected(newer.error());
  // Signature work happens only when the unsigned feed version is newer.
  if (!*newer) return std::nullopt;
  if (entry->signature.key_id != key.key_id)
    return fail(Code::wrong_key, "La actualización está firmada con una clave distinta de la configurada.");
  auto comment = minisign::verify_trusted_comment(key, entry->signature);
  if (!comment) return std::unexpected(comment.error());
  // Newness is checked again against the signed version, because the feed's number alone proves
  // nothing.
  if (auto release = check_release(*comment, feed->version, platform, installed); !release)
    return std::unexpected(release.error());
  return Offer{.version = std::move(feed->version),
               .notes = std::move(feed->notes),
               .pub_date = std::move(feed->pub_date),
               .entry = *entry,
               .entry_json = std::move(feed->entry_json)};
}

}  // namespace tallyvine::updater
