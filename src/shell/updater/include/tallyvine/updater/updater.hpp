#pragma once
// The updater facility: the four operations the page may call, behind an
// interface that each platform backend implements.
//
// Usage from the shell's operation dispatch (UI thread), with the Linux
// backend of linux_updater.hpp:
//
//   auto updater = updater::make_linux_updater({
//       .endpoint = config.updater_endpoint, .public_key = config.updater_pubkey,
//       .current_version = config.identity.version, .executable = exe_at_start,
//       .url_policy = {.allow_loopback_http = settings::profile == "test"}});
//   updater->check([](updater::Result<std::optional<updater::UpdateHandle>> r) { ... });
//   updater->download_and_install(handle.id, {.started = ..., .progress = ..., .finished = ...},
//                                 [](updater::Result<void> r) { ... });
//
// Every callback runs later on the main context that was the thread's default
// when the operation was called, never before the call returns.
//
// Restart after an install is the shell's: install.hpp gives the program to
// start (restart_command) and the clean-up for the new build (finish_after_start).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <tallyvine/updater/error.hpp>
#include <tallyvine/updater/events.hpp>

namespace tallyvine::updater {

// What a check offers. The page gets these fields; the package's URL and
// signature stay inside the updater, and later operations name the update by
// `id` only, so a page cannot make the updater fetch or install anything else.
struct UpdateHandle {
  std::uint64_t id = 0;
  std::string version;          // offered
  std::string current_version;  // installed
  std::string date;             // pub_date as published, may be empty
  std::string notes;
  std::string raw_json;  // this platform's feed entry, as received
};

template <class T>
using Callback = std::function<void(Result<T>)>;

class Updater {
 public:
  virtual ~Updater() = default;
  // Fetches the feed; an update only when it is strictly newer than the
  // installed version and has a package for this platform.
  virtual void check(Callback<std::optional<UpdateHandle>> done) = 0;
  // Downloads and verifies the package of `id`; it waits beside the program.
  virtual void download(std::uint64_t id, ProgressEvents events, Callback<void> done) = 0;
  // Installs the verified download of `id`.
  virtual void install(std::uint64_t id, Callback<void> done) = 0;
  virtual void download_and_install(std::uint64_t id, ProgressEvents events, Callback<void> done) = 0;
  // Ends a running check or download with Code::cancelled.
  virtual void cancel() = 0;
};

}  // namespace tallyvine::updater
