#pragma once
// The Linux backend of the updater: libsoup for the network, libsodium for
// signatures, the per-user replace of install.hpp. GLib only, no toolkit.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include <tallyvine/updater/feed.hpp>
#include <tallyvine/updater/soup_http.hpp>
#include <tallyvine/updater/updater.hpp>

namespace tallyvine::updater {

struct LinuxUpdaterConfig {
  std::string endpoint = {};    // https://<update host>/latest.json
  std::string public_key = {};  // the minisign public-key file in base64 (the build setting)
  std::string current_version = {};
  std::filesystem::path executable = {};  // running_executable() taken at start-up
  std::string platform = std::string(current_platform());
  UrlPolicy url_policy;
  std::uint64_t max_package_bytes = 512ull * 1024 * 1024;
  std::chrono::milliseconds stall_timeout{30000};
  SoupSession* session = nullptr;  // borrowed when given; otherwise the updater makes its own
};

std::unique_ptr<Updater> make_linux_updater(LinuxUpdaterConfig config);

}  // namespace tallyvine::updater
