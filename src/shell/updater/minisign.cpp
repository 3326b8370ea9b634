/*
 * Reads minisign public-key and signature files and verifies with libsodium. A key reaches
 * parse_public_key either directly or as base64 through parse_public_key_setting.
 * verify_trusted_comment checks only the global signature, so a release can be vetted before any
 * download. A Verifier is fed the package in order with update(). finish() then checks the
 * prehashed signature over the BLAKE2b digest, then the global signature. verify_file drives a
 * Verifier from a file on disk.
 */
#include <tallyvine/updater/minisign.hpp>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace tallyvine::updater::minisign {

namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";
// minisign itself caps a comment at 1024 bytes; a longer line is not one of its files.
constexpr std::size_t max_comment_line = 1024 + 32;
// This bounds the text split_lines accepts and the base64 length parse_public_key_setting accepts.
constexpr std::size_t max_file_text = 4096;

void init_sodium() {
  // Idempotent and thread-safe; it only fails when no random source exists,
  // which verification does not use.
  static const int once = sodium_init();
  (void)once;
}

// Padded base64 length, for example 42 bytes → (44/3)·4 = 56 chars, 74 → 100, 64 → 88.
constexpr std::size_t encoded_length(std::size_t bytes) { return (bytes + 2) / 3 * 4; }

// Decodes standard, padded base64 of exactly `expected` bytes. libsodium
// rejects stray characters and non-zero trailing bits, so one text decodes to
// one byte string only.
std::optional<std::vector<std::uint8_t>> decode(std::string_view text, std::size_t expected) {
  if (text.size() != encoded_length(expected)) return std::nullopt;
  std::vector<std::uint8_t> out(expected);
  std::size_t len = 0;
  // A padded text of the right length can still decode to fewer bytes, so the decoded length is
  // checked as well.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      len != expected)
    return std::nullopt;
  return out;
}

// Splits a file of exactly `count` lines. Each line ends with "\n" except that
// the last may end the text; empty lines, carriage returns and NUL bytes make
// the text none of ours.
std::optional<std::vector<std::string_view>> split_lines(std::string_view text, std::size_t count) {
  if (text.size() > max_file_text) return std::nullopt;
  if (text.find_first_of(std::string_view("\r\0", 2)) != std::string_view::npos) return std::nullopt;
  // Only one trailing newline is removed: "a\nb\n" splits into "a","b", while "a\nb\n\n" leaves an
  // empty last line and is refused.
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  std::vector<std::string_view> lines;
  while (true) {
    const auto nl = text.find('\n');
    lines.push_back(text.substr(0, nl));
    // Checking the count inside the loop stops early on long input instead of splitting it all.
    if (lines.back().empty() || lines.size() > count) return std::nullopt;
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  if (lines.size() != count) return std::nullopt;
  return lines;
}

bool is_comment(std::string_view line, std::string_view prefix) {
  return line.size() <= max_comment_line && line.starts_with(prefix);
}

// The global signature covers the file signature followed by the trusted
// comment's bytes.
bool global_signature_holds(const PublicKey& key, const Signature& signature) {
  // The message is the 64 signature bytes followed by the comment without its "trusted comment: "
  // prefix.
  std::vector<unsigned char> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  return crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(), key.key.data()) ==
         0;
}

}  // namespace

Result<PublicKey> parse_public_key(std::string_view file_text) {
  init_sodium();
  const auto bad = [] { return fail(Code::bad_key, "La clave pública de actualizaciones no es válida."); };
  const auto lines = split_lines(file_text, 2);
  if (!lines || !is_comment((*lines)[0], untrusted_prefix)) return bad();
  // 42 bytes: a two-byte algorithm tag, an 8-byte key id, then the 32-byte Ed25519 key.
  const auto raw = decode((*lines)[1], 2 + 8 + 32);
  if (!raw || (*raw)[0] != 'E' || (*raw)[1] != 'd') return bad();
  PublicKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

Result<PublicKey> parse_public_key_setting(std::string_view base64_of_file) {
  init_sodium();
  if (base64_of_file.empty())
    return fail(Code::not_configured, "Esta compilación no tiene clave de actualizaciones configurada.");
  // With max_file_text at 4096, the limit is encoded_length(4096) = 5464 characters. A length that
  // is not a multiple of 4 cannot be padded base64.
  if (base64_of_file.size() > encoded_length(max_file_text) || base64_of_file.size() % 4 != 0)
    return fail(Code::bad_key, "La clave pública de actualizaciones no es válida.");
  // Four characters yield at most three bytes, for example 8 → 6. Padding makes len smaller, hence
  // the resize.
  std::string text(base64_of_file.size() / 4 * 3, '\0');
  std::size_t len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(text.data()), text.size(), base64_of_file.data(),
                        base64_of_file.size(), nullptr, &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return fail(Code::bad_key, "La clave pública de actualizaciones no es válida.");
  text.resize(len);
  return parse_public_key(text);
}

Result<Signature> parse_signature(std::string_view file_text) {
  init_sodium();
  const auto bad = [] {
    return fail(Code::bad_signature, "La firma de la actualización no tiene el formato esperado.");
  };
  const auto lines = split_lines(file_text, 4);
  if (!lines) return bad();
  const auto& l = *lines;
  if (!is_comment(l[0], untrusted_prefix) || !is_comment(l[2], trusted_prefix)) return bad();
  // 74 bytes: the algorithm tag, the 8-byte key id and the 64-byte signature.
  const auto raw = decode(l[1], 2 + 8 + 64);
  if (!raw) return bad();
  // The legacy tag is tested before the general check so that it gets its own error code.
  if ((*raw)[0] == 'E' && (*raw)[1] == 'd')
    return fail(Code::legacy_signature,
                "La firma de la actualización usa el formato antiguo sin prehash, que no se acepta.");
  if ((*raw)[0] != 'E' || (*raw)[1] != 'D') return bad();
  const auto global = decode(l[3], 64);
  if (!global) return bad();
  Signature sig;
  std::memcpy(sig.key_id.data(), raw->data() + 2, 8);
  std::memcpy(sig.signature.data(), raw->data() + 10, 64);
  sig.trusted_comment = std::string(l[2].substr(trusted_prefix.size()));
  std::memcpy(sig.global_signature.data(), global->data(), 64);
  return sig;
}

Result<std::string> verify_trusted_comment(const PublicKey& key, const Signature& signature) {
  init_sodium();
  // The key id is compared first, so a mismatched key reports wrong_key rather than a failed
  // verification.
  if (key.key_id != signature.key_id)
    return fail(Code::wrong_key, "La actualización está firmada con una clave distinta de la configurada.");
  if (!global_signature_holds(key, signature))
    return fail(Code::verification_failed,
                "El comentario de confianza de la firma no coincide: la firma fue modificada.");
  return signature.trusted_comment;
}

std::optional<ReleaseIdentity> parse_release_comment(std::string_view trusted_comment) {
  ReleaseIdentity out;
  // Splits on single spaces. For example "prod 2.0.1 linux" fills product, version and platform.
  // Text after the third field is ignored. A double space, or fewer than three fields, leaves a
  // field empty and yields nullopt.
  for (std::string* field : {&out.product, &out.version, &out.platform}) {
    const auto blank = trusted_comment.find(' ');
    *field = std::string(trusted_comment.substr(0, blank));
    if (field->empty()) return std::nullopt;
    trusted_comment.remove_prefix(blank == std::string_view::npos ? trusted_comment.size() : blank + 1);
  }
  return out;
}

Verifier::Verifier(const PublicKey& key, Signature signature) : key_(key), signature_(std::move(signature)) {
  init_sodium();
  // Unkeyed BLAKE2b with a 64-byte digest; finish() signs this digest, not the raw package.
  crypto_generichash_init(&state_, nullptr, 0, crypto_generichash_BYTES_MAX);
}

Verifier::~Verifier() { sodium_memzero(&state_, sizeof state_); }

void Verifier::update(std::span<const std::byte> bytes) {
  crypto_generichash_update(&state_, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

Result<std::string> Verifier::finish() {
  if (key_.key_id != signature_.key_id)
    return fail(Code::wrong_key, "La actualización está firmada con una clave distinta de la configurada.");
  unsigned char hash[crypto_generichash_BYTES_MAX];
  crypto_generichash_final(&state_, hash, sizeof hash);
  // The signature is checked over the digest, which is the prehashed form tagged "ED" in
  // parse_signature.
  if (crypto_sign_verify_detached(signature_.signature.data(), hash, sizeof hash, key_.key.data()) != 0)
    return fail(Code::verification_failed,
                "La firma de la actualización no coincide: el paquete está dañado o fue modificado.");
  if (!global_signature_holds(key_, signature_))
    return fail(Code::verification_failed,
                "El comentario de confianza de la firma no coincide: la firma fue modificada.");
  return signature_.trusted_comment;
}

Result<std::string> verify_file(const std::filesystem::path& path, const PublicKey& key, const Signature& signature) {
  if (key.key_id != signature.key_id)
    return fail(Code::wrong_key, "La actualización está firmada con una clave distinta de la configurada.");
#ifdef _WIN32
  // The C runtime's descriptors are not inherited unless asked, and Windows has
  // no O_NOFOLLOW: the package is the file the updater itself wrote beside the
  // program, in a folder only the user writes.
  const int fd = ::_wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
#else
  // O_NOFOLLOW refuses a symbolic link as the last path component, and O_CLOEXEC keeps the
  // descriptor out of child processes.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
#endif
  if (fd < 0)
    return fail(Code::io, "No se pudo leer el paquete de actualización: " + std::string(std::strerror(errno)));
  Verifier verifier(key, signature);
  std::vector<std::byte> buffer(std::size_t{256} * 1024);
  while (true) {
#ifdef _WIN32
    const int n = ::_read(fd, buffer.data(), static_cast<unsigned>(buffer.size()));
#else
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
#endif
    if (n < 0) {
      // A read interrupted by a signal is retried, not reported.
      if (errno == EINTR) continue;
      // errno is saved because close() may overwrite it.
      const int e = errno;
      ::close(fd);
      return fail(Code::io, "No se pudo leer el paquete de actualización: " + std::string(std::strerror(e)));
    }
    if (n == 0) break;
    verifier.update(std::span(buffer.data(), static_cast<std::size_t>(n)));
  }
  ::close(fd);
  return verifier.finish();
}

}  // namespace tallyvine::updater::minisign
