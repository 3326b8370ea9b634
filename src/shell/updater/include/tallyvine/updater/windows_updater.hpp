#pragma once
// The Windows backend of the updater: WinHTTP for the network, libsodium for
// signatures, the per-user install of install.hpp. No toolkit.
//
// There is no GLib main context on Windows: every callback of the Updater
// (and the progress events) is handed to `post`, which runs it on the
// user-interface thread, never before the call that owes it has returned.
//
//   auto updater = updater::make_windows_updater({
//       .endpoint = config.updater_endpoint, .public_key = config.updater_pubkey,
//       .current_version = config.identity.version, .executable = exe_at_start,
//       .post = [window](std::function<void()> fn) { window.post(std::move(fn)); }});
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include <tallyvine/updater/feed.hpp>
#include <tallyvine/updater/updater.hpp>
#include <tallyvine/updater/winhttp.hpp>

namespace tallyvine::updater {

struct WindowsUpdaterConfig {
  std::string endpoint = {};    // https://<update host>/latest.json
  std::string public_key = {};  // the minisign public-key file in base64 (the build setting)
  std::string current_version = {};
  std::filesystem::path executable = {};  // running_executable() taken at start-up
  std::string platform = std::string(current_platform());
  UrlPolicy url_policy;
  std::uint64_t max_package_bytes = 512ull * 1024 * 1024;
  std::chrono::milliseconds stall_timeout{30000};
  // Required: callable from any thread; runs its functions in order on the
  // user-interface thread (the thread that calls the Updater).
  Post post = {};
};

std::unique_ptr<Updater> make_windows_updater(WindowsUpdaterConfig config);

}  // namespace tallyvine::updater
