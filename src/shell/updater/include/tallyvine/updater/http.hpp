#pragma once
// The updater's network side as every backend offers it: a GET whose body is
// handed over in chunks as it arrives (a feed into a capped string, a package
// straight into a file), with a size cap checked before anything is buffered
// and a stall timeout. No platform headers here: soup_http.hpp (Linux,
// libsoup) and winhttp.hpp (Windows, WinHTTP) each provide, with the URL type
// of their own library,
//
//   Result<Url> parse_url(std::string_view text, const UrlPolicy& policy);
//   std::shared_ptr<Transfer> transfer(Session, const Url&, const TransferLimits&, ProgressEvents, ChunkSink,
//                                      TransferDone);
//   std::shared_ptr<Transfer> fetch_text(Session, const Url&, const TransferLimits&, TextDone);
//
// The address is parsed once, by the library that will request it, and the
// policy is checked on that parsed form. Every transfer ends in exactly one
// `done`: with the body length, or with Code::network for a status other than
// 200 or a failed connection, too_large past the cap, stalled when no byte came
// for the stall timeout, truncated for a body shorter than announced, or
// cancelled. Redirects are not followed and no content coding is asked for, so
// the bytes counted and handed over are the bytes that were signed.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include <tallyvine/updater/error.hpp>
#include <tallyvine/updater/events.hpp>

namespace tallyvine::updater {

struct TransferLimits {
  std::uint64_t max_bytes = 0;                     // refused when announced or received beyond this
  std::chrono::milliseconds stall_timeout{30000};  // no byte for this long ends the transfer
};

// A running transfer; cancel() ends it with Code::cancelled. Safe to call after
// the transfer has finished, and from the thread that started it.
class Transfer {
 public:
  Transfer() = default;
  virtual ~Transfer() = default;
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  virtual void cancel() = 0;
};

// Receives each chunk in order; an error ends the transfer with that error.
using ChunkSink = std::function<Result<void>(std::span<const std::byte>)>;
using TransferDone = std::function<void(Result<std::uint64_t>)>;
using TextDone = std::function<void(Result<std::string>)>;

// The sink and completion of a transfer that keeps the whole body as text and
// hands it to `done` once the transfer has ended (the feed's fetch on either
// transport).
struct TextCollector {
  ChunkSink sink;
  TransferDone done;
};
inline TextCollector collect_text(TextDone done) {
  auto text = std::make_shared<std::string>();
  return {[text](std::span<const std::byte> chunk) -> Result<void> {
            text->append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
            return {};
          },
          [text, done = std::move(done)](Result<std::uint64_t> r) {
            if (!r) return done(std::unexpected(std::move(r.error())));
            done(std::move(*text));
          }};
}

inline Result<std::uint64_t> too_large(std::uint64_t max_bytes) {
  return fail(Code::too_large,
              "La actualización supera el tamaño máximo admitido (" + std::to_string(max_bytes) + " bytes).");
}

}  // namespace tallyvine::updater
