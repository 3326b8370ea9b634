#pragma once
// The updater's error type. Every failure carries a code, for callers and tests
// that must tell refusals apart, and a Spanish message that the page shows the
// user as it is.
#include <expected>
#include <string>
#include <utility>

namespace tallyvine::updater {

enum class Code {
  not_configured,       // no endpoint or no valid public key in this build
  bad_url,              // not https (or loopback http where allowed), user info, unparsable
  network,              // connection, TLS or protocol failure, non-success status
  too_large,            // the body is over the size cap
  stalled,              // no byte arrived within the stall timeout
  truncated,            // the body ended before its announced length
  cancelled,            // the caller cancelled
  bad_feed,             // the feed is not the document we publish
  bad_version,          // not a semantic version
  bad_key,              // the public key is malformed
  bad_signature,        // the signature file is malformed
  legacy_signature,     // the non-prehashed signature form, which we do not accept
  wrong_key,            // signed with another key (key id differs)
  verification_failed,  // the package or the trusted comment does not match its signature
  wrong_release,        // the signed trusted comment names another product, version or platform
  not_installable,      // the installation is managed elsewhere (system package) or not writable
  io,                   // a file operation failed
  busy,                 // another download or install is running
  unknown_update,       // the update handle is not the one this updater offered
  not_downloaded,       // install without a verified download
};

struct Error {
  Code code;
  std::string message;
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(Code code, std::string message) {
  return std::unexpected<Error>(Error{code, std::move(message)});
}

}  // namespace tallyvine::updater
