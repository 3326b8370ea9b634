#pragma once
// The updater's transfers on WinHTTP (Windows), with the interface and the
// rules of http.hpp. Each transfer runs its blocking WinHTTP calls on a thread
// of its own; the sink runs on that thread, and the progress events and
// `done` are handed to the session's `post`, which runs them on the caller's
// thread (the shell's user-interface thread, or a test's own queue).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <tallyvine/updater/http.hpp>

namespace tallyvine::updater {

// An address as WinHttpCrackUrl splits it; the transfer connects to exactly
// these parts.
struct WinUrl {
  bool secure = false;
  std::wstring host;
  std::uint16_t port = 0;
  std::wstring target;  // path and query, without the fragment
};

// Parses `text` once with WinHttpCrackUrl and checks the policy on its parts:
// https, or plain http to 127.0.0.1 where the policy allows it; a host; no
// user information; no white space or control characters.
Result<WinUrl> parse_url(std::string_view text, const UrlPolicy& policy);

using Post = std::function<void(std::function<void()>)>;

// A WinHTTP session (WinHttpOpen); transfers keep it alive while they run.
class WinHttpSession {
 public:
  // `post` must be callable from any thread and run its functions in order.
  WinHttpSession(std::string_view user_agent, Post post);
  ~WinHttpSession() = default;
  WinHttpSession(const WinHttpSession&) = delete;
  WinHttpSession& operator=(const WinHttpSession&) = delete;
  // False when WinHttpOpen failed; every transfer then fails with Code::network.
  bool valid() const;

  struct Shared;

 private:
  friend std::shared_ptr<Transfer> transfer(WinHttpSession&, const WinUrl&, const TransferLimits&, ProgressEvents,
                                            ChunkSink, TransferDone);
  std::shared_ptr<Shared> shared_;
};

std::shared_ptr<Transfer> transfer(WinHttpSession& session, const WinUrl& url, const TransferLimits& limits,
                                   ProgressEvents events, ChunkSink sink, TransferDone done);

// A small body (the feed) into memory, refused past `limits.max_bytes`.
std::shared_ptr<Transfer> fetch_text(WinHttpSession& session, const WinUrl& url, const TransferLimits& limits,
                                     TextDone done);

}  // namespace tallyvine::updater
