#pragma once
// What every backend decides about a feed before it fetches anything, and
// about a package once its signature has been checked: only a strictly newer
// release of this product, for this platform, signed with the configured key.
// Private to the updater's backends.
#include <optional>
#include <string>
#include <string_view>

#include <tallyvine/updater/error.hpp>
#include <tallyvine/updater/feed.hpp>
#include <tallyvine/updater/minisign.hpp>

namespace tallyvine::updater {

// A release on offer: the feed's fields and this platform's entry.
struct Offer {
  std::string version;
  std::string notes;
  std::string pub_date;
  PlatformEntry entry;
  std::string entry_json;  // the entry as received, serialized
};

// The offer when the feed gives this platform a version strictly newer than
// `installed`, signed by `key` with a trusted comment that names exactly that
// release (checked with the global signature alone, so a replayed or
// relabelled release is refused before a byte of it is fetched); none when
// nothing newer is offered. The package's URL is left to the backend, which
// parses it with its own library.
Result<std::optional<Offer>> read_offer(std::string_view body, const minisign::PublicKey& key,
                                        std::string_view platform, std::string_view installed);

// The signed trusted comment must name this product, this platform and exactly
// the version on offer, and that version must still be newer than the one
// installed.
Result<void> check_release(std::string_view verified_comment, std::string_view offered, std::string_view platform,
                           std::string_view installed);

inline std::unexpected<Error> busy() { return fail(Code::busy, "Ya hay una operación de actualización en curso."); }

}  // namespace tallyvine::updater
