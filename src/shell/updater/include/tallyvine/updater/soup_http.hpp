#pragma once
// The updater's transfers on libsoup 3 (Linux), with the interface and the
// rules of http.hpp. Callbacks run on the thread-default GLib main context of
// the caller.
#include <gio/gio.h>
#include <libsoup/soup.h>

#include <memory>
#include <string_view>

#include <tallyvine/updater/http.hpp>

namespace tallyvine::updater {

struct UriUnref {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using UriPtr = std::unique_ptr<GUri, UriUnref>;

// Parses `text` once, with the flags libsoup itself uses, and checks the
// policy on that parsed form; the same GUri is then what gets requested. User
// information in the URL is refused.
Result<UriPtr> parse_url(std::string_view text, const UrlPolicy& policy);

// GETs `uri` and hands the body to `sink` chunk by chunk. `done` runs once on
// the thread-default main context of the caller, with the body length.
std::shared_ptr<Transfer> transfer(SoupSession* session, const GUri* uri, const TransferLimits& limits,
                                   ProgressEvents events, ChunkSink sink, TransferDone done);

// A small body (the feed) into memory, refused past `limits.max_bytes`.
std::shared_ptr<Transfer> fetch_text(SoupSession* session, const GUri* uri, const TransferLimits& limits,
                                     TextDone done);

}  // namespace tallyvine::updater
