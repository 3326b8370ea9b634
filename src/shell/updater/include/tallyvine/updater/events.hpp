#pragma once
// What the updater reports while a package downloads, and which URLs it may
// fetch. No platform headers, so every backend shares them.
#include <cstdint>
#include <functional>
#include <optional>

namespace tallyvine::updater {

struct ProgressEvents {
  std::function<void(std::optional<std::uint64_t> total)> started = {};  // once, after the response headers
  std::function<void(std::uint64_t chunk_length)> progress = {};         // once per chunk received
  std::function<void()> finished = {};                                   // once, after the last byte
};

// Which URLs the updater may fetch: https only, except that test builds may
// also use plain http on 127.0.0.1 for their loopback feed.
struct UrlPolicy {
  bool allow_loopback_http = false;
};

}  // namespace tallyvine::updater
