#pragma once
// The updater's operations over one platform's transfers, shared by the Linux
// (libsoup) and the Windows (WinHTTP) backends. `Net` gives:
//   Config            the backend's configuration (endpoint, public_key,
//                     current_version, executable, platform, url_policy,
//                     max_package_bytes, stall_timeout)
//   Url               its library's parsed address
//   Net(const Config&)
//   static Result<Url> parse_url(std::string_view, const UrlPolicy&)
//   fetch_text(const Url&, const TransferLimits&, TextDone)
//   transfer(const Url&, const TransferLimits&, ProgressEvents, ChunkSink, TransferDone)
//   later(std::function<void()>)   runs it from the user-interface thread's
//                                  loop, never before the caller returns
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <tallyvine/updater/install.hpp>
#include <tallyvine/updater/minisign.hpp>
#include <tallyvine/updater/updater.hpp>

#include "offer.hpp"
#include "pipeline.hpp"

namespace tallyvine::updater::detail {

template <class Net>
struct State {
  typename Net::Config config;
  Net net;
  minisign::PublicKey key{};

  struct Offered {
    std::uint64_t id;
    std::string version;
    minisign::Signature signature;  // of the package, from the feed
    typename Net::Url package;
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

  explicit State(typename Net::Config c) : config(std::move(c)), net(config) {}

  TransferLimits limits(std::uint64_t max) const { return {.max_bytes = max, .stall_timeout = config.stall_timeout}; }

  // Runs `done` with `result` from the user-interface thread's queue, so that
  // no callback runs before the operation that owes it has returned.
  template <class T>
  void answer_later(const Callback<T>& done, Result<T> result) const {
    net.later([done, result = std::move(result)]() mutable { done(std::move(result)); });
  }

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

template <class Net>
class PlatformUpdater final : public Updater {
 public:
  explicit PlatformUpdater(typename Net::Config config) : state_(std::make_shared<State<Net>>(std::move(config))) {}

  ~PlatformUpdater() override {
    if (state_->running) state_->running->cancel();
  }

  PlatformUpdater(const PlatformUpdater&) = delete;
  PlatformUpdater& operator=(const PlatformUpdater&) = delete;

  void check(Callback<std::optional<UpdateHandle>> done) override {
    using Answer = Result<std::optional<UpdateHandle>>;
    auto& s = *state_;
    if (s.busy) return s.answer_later(done, Answer(busy()));
    auto key = minisign::parse_public_key_setting(s.config.public_key);
    if (!key) return s.answer_later(done, Answer(std::unexpected(key.error())));
    s.key = *key;
    if (s.config.endpoint.empty())
      return s.answer_later(
          done, Answer(fail(Code::not_configured, "Esta compilación no tiene servidor de actualizaciones.")));
    auto endpoint = Net::parse_url(s.config.endpoint, s.config.url_policy);
    if (!endpoint) return s.answer_later(done, Answer(std::unexpected(endpoint.error())));
    s.busy = true;
    s.running = s.net.fetch_text(*endpoint, s.limits(max_feed_bytes), [state = state_, done](Result<std::string> body) {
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
    if (s.busy) return s.answer_later(done, Result<void>(busy()));
    s.answer_later(done, s.install(id));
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
  static Result<std::optional<UpdateHandle>> offer(State<Net>& s, Result<std::string> body) {
    // Each check answers afresh: what an earlier one offered is gone.
    s.offered.reset();
    s.downloaded.reset();
    if (!body) return std::unexpected(body.error());
    auto offer = read_offer(*body, s.key, s.config.platform, s.config.current_version);
    if (!offer) return std::unexpected(offer.error());
    const std::optional<Offer>& found = *offer;
    if (!found) return std::nullopt;
    const Offer& o = *found;
    auto package = Net::parse_url(o.entry.url, s.config.url_policy);
    if (!package) return std::unexpected(package.error());
    UpdateHandle handle{.id = s.next_id++,
                        .version = o.version,
                        .current_version = s.config.current_version,
                        .date = o.pub_date,
                        .notes = o.notes,
                        .raw_json = o.entry_json};
    s.offered = typename State<Net>::Offered{handle.id, handle.version, o.entry.signature, std::move(*package)};
    return handle;
  }

  void start_download(std::uint64_t id, ProgressEvents events, Callback<void> done) {
    auto& s = *state_;
    if (s.busy) return s.answer_later(done, Result<void>(busy()));
    if (!s.offered || s.offered->id != id)
      return s.answer_later(done,
                            Result<void>(fail(Code::unknown_update, "Primero busca una actualización disponible.")));
    if (s.downloaded && s.downloaded->id == id) return s.answer_later(done, Result<void>());
    // An installation that is not this user's (the system's or the machine's)
    // is refused before a byte is fetched.
    if (auto allowed = check_installable(s.config.executable); !allowed)
      return s.answer_later(done, Result<void>(allowed));
    auto staged = StagedFile::create_beside(s.config.executable);
    if (!staged) return s.answer_later(done, Result<void>(std::unexpected(staged.error())));
    auto file = std::make_shared<StagedFile>(std::move(*staged));
    auto verifier = std::make_shared<minisign::Verifier>(s.key, s.offered->signature);
    // The pipeline's worker hashes and writes while the transfer's thread
    // reads; the file and the verifier are touched here again only after
    // drain(). The sink runs on the transfer's thread and holds the pipeline
    // weakly: the transfer calls it no more once it has handed over `done`,
    // so the completion below holds the last reference and its reset() joins
    // the worker before the file is kept or removed.
    auto pipeline = std::make_shared<ChunkPipeline>(
        [file, verifier](std::span<const std::byte> chunk) -> Result<void> {
          verifier->update(chunk);
          return file->write(chunk);
        },
        4 * 1024 * 1024);
    s.busy = true;
    s.running = s.net.transfer(
        s.offered->package, s.limits(s.config.max_package_bytes), std::move(events),
        [weak = std::weak_ptr<ChunkPipeline>(pipeline)](std::span<const std::byte> chunk) -> Result<void> {
          auto p = weak.lock();
          if (!p) return fail(Code::cancelled, "La descarga de la actualización se canceló.");
          return p->push(chunk);
        },
        [state = state_, id, version = s.offered->version, file, verifier, pipeline,
         done = std::move(done)](Result<std::uint64_t> received) mutable {
          state->busy = false;
          state->running.reset();
          auto written = received ? pipeline->drain() : Result<void>();
          pipeline.reset();
          Result<void> outcome = written;
          if (!received) {
            outcome = std::unexpected(std::move(received.error()));
          } else if (outcome) {
            auto verified = verifier->finish();
            if (!verified) outcome = std::unexpected(std::move(verified.error()));
            else outcome = check_release(*verified, version, state->config.platform, state->config.current_version);
          }
          // A refused download is removed here, before the caller hears of
          // the failure.
          if (outcome) {
            state->downloaded = typename State<Net>::Downloaded{id, std::move(*file)};
          } else {
            StagedFile dropped = std::move(*file);
          }
          file.reset();
          done(std::move(outcome));
        });
  }

  std::shared_ptr<State<Net>> state_;
};

}  // namespace tallyvine::updater::detail
