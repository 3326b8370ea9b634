#include <tallyvine/updater/linux_updater.hpp>

#include <tallyvine/updater/install.hpp>
#include <tallyvine/updater/minisign.hpp>
#include <tallyvine/updater/version.hpp>

#include <utility>

#include "offer.hpp"
#include "pipeline.hpp"

namespace tallyvine::updater {

namespace {

// Runs `fn` from the thread-default main context, so that no callback runs
// before the operation that owes it has returned.
void later(std::function<void()> fn) {
  auto* box = new std::function<void()>(std::move(fn));
  GSource* source = g_idle_source_new();
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      box, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, g_main_context_get_thread_default());
  g_source_unref(source);
}

template <class T>
void answer_later(const Callback<T>& done, Result<T> result) {
  later([done, result = std::move(result)]() mutable { done(std::move(result)); });
}

struct State {
  LinuxUpdaterConfig config;
  SoupSession* session = nullptr;  // own reference
  minisign::PublicKey key{};

  struct Offered {
    std::uint64_t id;
    std::string version;
    minisign::Signature signature;  // of the package, from the feed
    UriPtr package;
  };
  std::optional<Offered> offered;
  struct Downloaded {
    std::uint64_t id;
    StagedFile file;
  };
  std::optional<Downloaded> downloaded;
  std::uint64_t next_id = 1;
  bool busy = false;
  std::shared_ptr<Transfer> running;

  ~State() { g_object_unref(session); }

  TransferLimits limits(std::uint64_t max) const { return {.max_bytes = max, .stall_timeout = config.stall_timeout}; }

  Result<void> install(std::uint64_t id) {
    if (!downloaded || downloaded->id != id)
      return fail(Code::not_downloaded, "Primero hay que descargar y verificar la actualización.");
    StagedFile file = std::move(downloaded->file);
    downloaded.reset();
    auto result = file.install();
    if (result) offered.reset();
    return result;
  }
};

class LinuxUpdater final : public Updater {
 public:
  explicit LinuxUpdater(LinuxUpdaterConfig config) : state_(std::make_shared<State>()) {
    state_->session = config.session ? SOUP_SESSION(g_object_ref(config.session))
                                     : soup_session_new_with_options(
                                           "user-agent", ("Tallyvine/" + config.current_version).c_str(), nullptr);
    state_->config = std::move(config);
  }

  ~LinuxUpdater() override {
    if (state_->running) state_->running->cancel();
  }

  void check(Callback<std::optional<UpdateHandle>> done) override {
    auto& s = *state_;
    if (s.busy) return answer_later(done, Result<std::optional<UpdateHandle>>(busy()));
    auto key = minisign::parse_public_key_setting(s.config.public_key);
    if (!key) return answer_later(done, Result<std::optional<UpdateHandle>>(std::unexpected(key.error())));
    s.key = *key;
    if (s.config.endpoint.empty())
      return answer_later(done, Result<std::optional<UpdateHandle>>(fail(
                                    Code::not_configured, "Esta compilación no tiene servidor de actualizaciones.")));
    auto endpoint = parse_url(s.config.endpoint, s.config.url_policy);
    if (!endpoint) return answer_later(done, Result<std::optional<UpdateHandle>>(std::unexpected(endpoint.error())));
    s.busy = true;
    s.running = fetch_text(s.session, endpoint->get(), s.limits(max_feed_bytes),
                           [state = state_, done](Result<std::string> body) {
                             state->busy = false;
                             state->running.reset();
                             done(offer(*state, std::move(body)));
                           });
  }

  void download(std::uint64_t id, ProgressEvents events, Callback<void> done) override {
    start_download(id, std::move(events), std::move(done));
  }

  void install(std::uint64_t id, Callback<void> done) override {
    auto& s = *state_;
    if (s.busy) return answer_later(done, Result<void>(busy()));
    answer_later(done, s.install(id));
  }

  void download_and_install(std::uint64_t id, ProgressEvents events, Callback<void> done) override {
    start_download(id, std::move(events), [state = state_, id, done](Result<void> r) {
      if (!r) return done(std::move(r));
      done(state->install(id));
    });
  }

  void cancel() override {
    if (state_->running) state_->running->cancel();
  }

 private:
  static Result<std::optional<UpdateHandle>> offer(State& s, Result<std::string> body) {
    // Each check answers afresh: what an earlier one offered is gone.
    s.offered.reset();
    s.downloaded.reset();
    if (!body) return std::unexpected(body.error());
    auto offer = read_offer(*body, s.key, s.config.platform, s.config.current_version);
    if (!offer) return std::unexpected(offer.error());
    const std::optional<Offer>& found = *offer;
    if (!found) return std::nullopt;
    const Offer& o = *found;
    auto package = parse_url(o.entry.url, s.config.url_policy);
    if (!package) return std::unexpected(package.error());
    UpdateHandle handle{.id = s.next_id++,
                        .version = o.version,
                        .current_version = s.config.current_version,
                        .date = o.pub_date,
                        .notes = o.notes,
                        .raw_json = o.entry_json};
    s.offered = State::Offered{handle.id, handle.version, o.entry.signature, std::move(*package)};
    return handle;
  }

  void start_download(std::uint64_t id, ProgressEvents events, Callback<void> done) {
    auto& s = *state_;
    if (s.busy) return answer_later(done, Result<void>(busy()));
    if (!s.offered || s.offered->id != id)
      return answer_later(done,
                          Result<void>(fail(Code::unknown_update, "Primero busca una actualización disponible.")));
    if (s.downloaded && s.downloaded->id == id) return answer_later(done, Result<void>());
    // A system installation is refused before a byte is fetched.
    if (auto allowed = check_installable(s.config.executable); !allowed)
      return answer_later(done, Result<void>(allowed));
    auto staged = StagedFile::create_beside(s.config.executable);
    if (!staged) return answer_later(done, Result<void>(std::unexpected(staged.error())));
    auto file = std::make_shared<StagedFile>(std::move(*staged));
    auto verifier = std::make_shared<minisign::Verifier>(s.key, s.offered->signature);
    // The worker owns hashing and writing while the transfer runs; the file
    // and the verifier are touched here again only after drain().
    auto pipeline = std::make_shared<ChunkPipeline>(
        [file, verifier](std::span<const std::byte> chunk) -> Result<void> {
          verifier->update(chunk);
          return file->write(chunk);
        },
        4 * 1024 * 1024);
    s.busy = true;
    s.running = transfer(
        s.session, s.offered->package.get(), s.limits(s.config.max_package_bytes), std::move(events),
        [pipeline](std::span<const std::byte> chunk) { return pipeline->push(chunk); },
        [state = state_, id, version = s.offered->version, file, verifier, pipeline,
         done = std::move(done)](Result<std::uint64_t> received) mutable {
          state->busy = false;
          state->running.reset();
          auto written = received ? pipeline->drain() : Result<void>();
          pipeline.reset();  // joins the worker, which lets go of its share of `file`
          Result<void> outcome = written;
          if (!received) {
            outcome = std::unexpected(std::move(received.error()));
          } else if (outcome) {
            auto verified = verifier->finish();
            if (!verified) outcome = std::unexpected(std::move(verified.error()));
            else outcome = check_release(*verified, version, state->config.platform, state->config.current_version);
          }
          if (outcome) state->downloaded = State::Downloaded{id, std::move(*file)};
          // The last reference to a refused download goes here, which removes
          // the file before the caller hears of the failure.
          file.reset();
          done(std::move(outcome));
        });
  }

  std::shared_ptr<State> state_;
};

}  // namespace

std::unique_ptr<Updater> make_linux_updater(LinuxUpdaterConfig config) {
  return std::make_unique<LinuxUpdater>(std::move(config));
}

}  // namespace tallyvine::updater
