#pragma once
// The updater's network side, on libsoup 3 and the caller's GLib main context.
// Bodies are read in chunks as they arrive: a feed into a capped string, a
// package straight into a file. Nothing here buffers a whole package.
#include <gio/gio.h>
#include <libsoup/soup.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <tallyvine/updater/error.hpp>
#include <tallyvine/updater/events.hpp>

namespace tallyvine::updater {

struct UriUnref {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using UriPtr = std::unique_ptr<GUri, UriUnref>;

// Parses `text` once, with the flags libsoup itself uses, and checks the
// policy on that parsed form; the same GUri is then what gets requested. User
// information in the URL is refused.
Result<UriPtr> parse_url(std::string_view text, const UrlPolicy& policy);

struct TransferLimits {
  std::uint64_t max_bytes = 0;                     // refused when announced or received beyond this
  std::chrono::milliseconds stall_timeout{30000};  // no byte for this long ends the transfer
};

// A running transfer; cancel() ends it with Code::cancelled. Safe to call after
// the transfer has finished.
class Transfer {
 public:
  explicit Transfer(GCancellable* cancellable);
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  void cancel();
  GCancellable* cancellable() const { return cancellable_; }

 private:
  GCancellable* cancellable_;
};

// Receives each chunk in order; an error ends the transfer with that error.
using ChunkSink = std::function<Result<void>(std::span<const std::byte>)>;

// GETs `uri` and hands the body to `sink` chunk by chunk. `done` runs once on
// the thread-default main context of the caller, with the body length. A
// status other than 200, a body over the cap, a stall, a body shorter than its
// Content-Length and a cancel are errors. Redirects are not followed and the
// body is asked for without content coding, so lengths are the bytes signed.
std::shared_ptr<Transfer> transfer(SoupSession* session, const GUri* uri, const TransferLimits& limits,
                                   ProgressEvents events, ChunkSink sink,
                                   std::function<void(Result<std::uint64_t>)> done);

// A small body (the feed) into memory, refused past `limits.max_bytes`.
std::shared_ptr<Transfer> fetch_text(SoupSession* session, const GUri* uri, const TransferLimits& limits,
                                     std::function<void(Result<std::string>)> done);

}  // namespace tallyvine::updater
