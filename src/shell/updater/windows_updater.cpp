/*
 * Builds the Windows updater by plugging a WinHTTP-based network adapter into the shared
 * PlatformUpdater template. WinHttpNet forwards URL parsing and transfers to the WinHTTP functions
 * through one session per updater, whose user agent is "Tallyvine/" followed by the current
 * version. Its later() defers work through the configuration's post.
 */
#include <tallyvine/updater/windows_updater.hpp>

#include <utility>

#include "platform_updater.hpp"

namespace tallyvine::updater {

namespace {

// The updater's transfers through WinHTTP, answered through the
// configuration's post (the user-interface thread's queue).
class WinHttpNet {
 public:
  using Config = WindowsUpdaterConfig;
  using Url = WinUrl;

  explicit WinHttpNet(const Config& config)
      : session_(std::make_unique<WinHttpSession>("Tallyvine/" + config.current_version, config.post)),
        post_(config.post) {}

  static Result<Url> parse_url(std::string_view text, const UrlPolicy& policy) {
    return updater::parse_url(text, policy);
  }
  std::shared_ptr<Transfer> fetch_text(const Url& url, const TransferLimits& limits, TextDone done) const {
    return updater::fetch_text(*session_, url, limits, std::move(done));
  }
  std::shared_ptr<Transfer> transfer(const Url& url, const TransferLimits& limits, ProgressEvents events,
                                     ChunkSink sink, TransferDone done) const {
    return updater::transfer(*session_, url, limits, std::move(events), std::move(sink), std::move(done));
  }
  void later(std::function<void()> fn) const { post_(std::move(fn)); }

 private:
  std::unique_ptr<WinHttpSession> session_;
  Post post_;
};

}  // namespace

std::unique_ptr<Updater> make_windows_updater(WindowsUpdaterConfig config) {
  return std::make_unique<detail::PlatformUpdater<WinHttpNet>>(std::move(config));
}

}  // namespace tallyvine::updater
