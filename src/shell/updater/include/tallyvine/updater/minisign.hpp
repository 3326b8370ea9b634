#pragma once
// Minisign public keys and signatures, checked with libsodium.
//
// Only the prehashed form is accepted: the Ed25519 signature covers the
// BLAKE2b-512 hash of the file, so a package is hashed as it streams and never
// held in memory whole. The legacy form (a signature over the raw file) is
// refused. The trusted comment is covered by a second, global signature over
// the file signature followed by the comment's bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <sodium.h>

#include <tallyvine/updater/error.hpp>

namespace tallyvine::updater::minisign {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};         // over BLAKE2b-512(file)
  std::string trusted_comment;                      // without its "trusted comment: " prefix
  std::array<std::uint8_t, 64> global_signature{};  // over signature || trusted_comment
};

// The text of a public-key file: an "untrusted comment: " line, then the key
// line (base64 of "Ed", key id, key). The final newline may be missing.
Result<PublicKey> parse_public_key(std::string_view file_text);

// The build setting: the whole public-key file in base64 (152 characters for
// minisign's own comment line).
Result<PublicKey> parse_public_key_setting(std::string_view base64_of_file);

// The text of a .minisig file: four lines, untrusted comment, signature,
// trusted comment, global signature; the final newline may be missing.
Result<Signature> parse_signature(std::string_view file_text);

// Incremental verification: feed the file's bytes in order, then finish.
class Verifier {
 public:
  Verifier(const PublicKey& key, Signature signature);
  ~Verifier();
  Verifier(const Verifier&) = delete;
  Verifier& operator=(const Verifier&) = delete;

  void update(std::span<const std::byte> bytes);
  // Checks the key id, the file signature and the global signature. Returns
  // the trusted comment on success.
  Result<std::string> finish();

 private:
  PublicKey key_;
  Signature signature_;
  crypto_generichash_state state_;
};

// Checks the key id and the global signature alone, which cover the trusted
// comment without the file: enough to read the comment before a byte of the
// package is fetched. Returns the trusted comment on success.
Result<std::string> verify_trusted_comment(const PublicKey& key, const Signature& signature);

// What a release's trusted comment names. The release script signs
// "<product> <version> <platform> <date>", fields separated by single blanks;
// whatever follows the platform is not read.
struct ReleaseIdentity {
  std::string product;
  std::string version;
  std::string platform;
};
std::optional<ReleaseIdentity> parse_release_comment(std::string_view trusted_comment);

// Streams the file at `path` through a Verifier, 256 KiB at a time.
Result<std::string> verify_file(const std::filesystem::path& path, const PublicKey& key, const Signature& signature);

}  // namespace tallyvine::updater::minisign
