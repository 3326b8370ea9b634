/*
 * Adapts libsoup to the transfer interface that PlatformUpdater<SoupNet> expects, then builds that
 * updater in make_linux_updater. A SoupNet holds one session reference for its lifetime.
 * parse_url, fetch_text and transfer forward to the updater's libsoup helpers with that session.
 * later() defers a callback to the thread-default main context, so completions reach the caller
 * only after the call that started them has returned.
 */
#include <tallyvine/updater/linux_updater.hpp>

#include <utility>

#include "platform_updater.hpp"

namespace tallyvine::updater {

namespace {

// The updater's transfers through libsoup, answered from the thread-default
// main context.
class SoupNet {
 public:
  using Config = LinuxUpdaterConfig;
  using Url = UriPtr;

  // A supplied session gets an extra reference, so the single unref in the destructor balances
  // both branches. Otherwise a new session sends a user agent of "Tallyvine/" plus the current
  // version, for example "Tallyvine/1.4.0". The temporary string lives until the end of the full
  // expression, which covers the call.
  explicit SoupNet(const Config& config)
      : session_(config.session ? SOUP_SESSION(g_object_ref(config.session))
                                : soup_session_new_with_options(
                                      "user-agent", ("Tallyvine/" + config.current_version).c_str(), nullptr)) {}
  ~SoupNet() { g_object_unref(session_); }
  SoupNet(const SoupNet&) = delete;
  SoupNet& operator=(const SoupNet&) = delete;

  static Result<Url> parse_url(std::string_view text, const UrlPolicy& policy) {
    return updater::parse_url(text, policy);
  }
  std::shared_ptr<Transfer> fetch_text(const Url& url, const TransferLimits& limits, TextDone done) const {
    return updater::fetch_text(session_, url.get(), limits, std::move(done));
  }
  std::shared_ptr<Transfer> transfer(const Url& url, const TransferLimits& limits, ProgressEvents events,
                                     ChunkSink sink, TransferDone done) const {
    return updater::transfer(session_, url.get(), limits, std::move(events), std::move(sink), std::move(done));
  }

  // Runs `fn` from the thread-default main context, so that no callback runs
  // before the operation that owes it has returned.
  void later(std::function<void()> fn) const {
    // The heap copy is deleted by the destroy notify once the source is removed, whether or not
    // the callback ever ran.
    auto* box = new std::function<void()>(std::move(fn));
    GSource* source = g_idle_source_new();
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        box, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    // When no thread-default context has been pushed, GLib returns NULL here and g_source_attach
    // then uses the global default context.
    g_source_attach(source, g_main_context_get_thread_default());
    g_source_unref(source);
  }

 private:
  SoupSession* session_;  // own reference
};

}  // namespace

std::unique_ptr<Updater> make_linux_updater(LinuxUpdaterConfig config) {
  return std::make_unique<detail::PlatformUpdater<SoupNet>>(std::move(config));
}

}  // namespace tallyvine::updater
