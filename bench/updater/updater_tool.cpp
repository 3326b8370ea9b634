// The updater's two measured paths as a command, for bench/updater/run.sh:
//   updater_tool verify <public-key file> <file> <signature file>   (prints the verification's milliseconds)
//   updater_tool install <feed URL> <public-key file> <installed program> <installed version>
//                                 (prints the milliseconds from check to installed)
//   updater_tool fetch <URL>   (the download alone, bytes dropped)
// It exits 0 on success and prints the error otherwise.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <glib.h>

#include <tallyvine/updater/linux_updater.hpp>
#include <tallyvine/updater/minisign.hpp>

namespace {

namespace up = tallyvine::updater;

std::string slurp(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

int failed(const up::Error& e) {
  std::fprintf(stderr, "%s\n", e.message.c_str());
  return 1;
}

int verify(char** argv) {
  auto key = up::minisign::parse_public_key(slurp(argv[0]));
  if (!key) return failed(key.error());
  auto sig = up::minisign::parse_signature(slurp(argv[2]));
  if (!sig) return failed(sig.error());
  const gint64 start = g_get_monotonic_time();
  auto r = up::minisign::verify_file(argv[1], *key, *sig);
  // The verification alone, without this program's start-up (it links GLib,
  // libsoup and their dependencies, which minisign does not).
  std::printf("%.1f\n", static_cast<double>(g_get_monotonic_time() - start) / 1000.0);
  return r ? 0 : failed(r.error());
}

int install(char** argv) {
  const std::string pub = slurp(argv[1]);
  gchar* setting = g_base64_encode(reinterpret_cast<const guchar*>(pub.data()), pub.size());
  auto updater = up::make_linux_updater({.endpoint = argv[0],
                                         .public_key = setting,
                                         .current_version = argv[3],
                                         .executable = argv[2],
                                         .url_policy = {.allow_loopback_http = true}});
  g_free(setting);
  std::optional<up::Result<void>> outcome;
  const gint64 begin = g_get_monotonic_time();
  updater->check([&](up::Result<std::optional<up::UpdateHandle>> r) {
    if (!r) return outcome.emplace(std::unexpected(r.error())), void();
    if (!*r) return outcome.emplace(up::fail(up::Code::unknown_update, "no update offered")), void();
    // With TALLYVINE_BENCH_PHASES set, the phases go to stderr in milliseconds.
    const bool phases = g_getenv("TALLYVINE_BENCH_PHASES") != nullptr;
    const gint64 start = g_get_monotonic_time();
    auto mark = [phases, start](const char* what) {
      if (phases)
        std::fprintf(stderr, "%s at %.1f ms\n", what, static_cast<double>(g_get_monotonic_time() - start) / 1000.0);
    };
    mark("checked");
    updater->download_and_install(
        (*r)->id, {.started = [mark](auto) { mark("headers"); }, .finished = [mark] { mark("downloaded"); }},
        [&, mark](up::Result<void> done) {
          mark("installed");
          outcome.emplace(std::move(done));
        });
  });
  while (!outcome) g_main_context_iteration(nullptr, TRUE);
  // Check to installed, as the running app does it, without this program's start-up.
  std::printf("%.1f\n", static_cast<double>(g_get_monotonic_time() - begin) / 1000.0);
  return *outcome ? 0 : failed(outcome->error());
}

// The network part alone: the package read through libsoup and dropped.
int fetch(char** argv) {
  auto uri = up::parse_url(argv[0], {.allow_loopback_http = true});
  if (!uri) return failed(uri.error());
  SoupSession* session = soup_session_new();
  std::optional<up::Result<std::uint64_t>> outcome;
  auto t = up::transfer(
      session, uri->get(), {.max_bytes = 1ull << 32}, {},
      [](std::span<const std::byte>) -> up::Result<void> { return {}; },
      [&](up::Result<std::uint64_t> r) { outcome.emplace(std::move(r)); });
  while (!outcome) g_main_context_iteration(nullptr, TRUE);
  g_object_unref(session);
  return *outcome ? 0 : failed(outcome->error());
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "verify" && argc == 5) return verify(argv + 2);
  if (mode == "install" && argc == 6) return install(argv + 2);
  if (mode == "fetch" && argc == 3) return fetch(argv + 2);
  std::fprintf(stderr, "usage: updater_tool verify PUB FILE SIG | install FEED_URL PUB PROGRAM VERSION | fetch URL\n");
  return 2;
}
