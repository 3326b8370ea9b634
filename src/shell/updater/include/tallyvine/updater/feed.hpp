#pragma once
// The release feed, latest.json:
//
//   {
//     "version": "1.0.1",
//     "notes": "Texto de la versión",                    (optional string)
//     "pub_date": "2026-12-15T08:00:00Z",                 (optional RFC 3339 string)
//     "platforms": {
//       "linux-x86_64": { "url": "https://…/tallyvine-1.0.1-linux-x86_64",
//                         "signature": "<text of the .minisig file>" }
//     }
//   }
//
// Unknown members are ignored, so a later feed may add some.
#include <optional>
#include <string>
#include <string_view>

#include <tallyvine/updater/error.hpp>
#include <tallyvine/updater/minisign.hpp>
#include <tallyvine/updater/version.hpp>

namespace tallyvine::updater {

inline constexpr std::size_t max_feed_bytes = std::size_t{64} * 1024;
// A feed nested deeper than this is refused before a value is built: the entry
// is written out again for the page, which recurses once per level. The same
// limit as the arguments of page calls.
inline constexpr int max_feed_depth = 64;

// The product name that the release script signs into the trusted comment.
inline constexpr std::string_view release_product = "tallyvine";

struct PlatformEntry {
  std::string url;
  std::string signature_text;
  minisign::Signature signature;  // parsed once, when the feed is read
};

struct Feed {
  std::string version;
  std::string notes;
  std::string pub_date;
  // The entry of the platform asked for; none when the feed has no package for it.
  std::optional<PlatformEntry> entry;
  std::string entry_json;  // that entry as received, serialized
};

// "linux-x86_64", "linux-aarch64", "windows-x86_64", ...
std::string_view current_platform();

Result<Feed> parse_feed(std::string_view body, std::string_view platform);

}  // namespace tallyvine::updater
