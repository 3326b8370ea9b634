#include "random.hpp"

#ifdef _WIN32
#include <windows.h>
// After windows.h, whose types it uses.
#include <bcrypt.h>
#else
#include <sys/random.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tallyvine::shell {

namespace {

[[noreturn]] void no_random_source(std::string_view what, const char* reason) {
  std::fprintf(stderr, "unable to draw %.*s from the system random source: %s\n", static_cast<int>(what.size()),
               what.data(), reason);
  std::fflush(stderr);
  std::abort();
}

}  // namespace

#ifdef _WIN32
void fill_random(std::span<unsigned char> raw, std::string_view what) {
  if (!BCRYPT_SUCCESS(
          BCryptGenRandom(nullptr, raw.data(), static_cast<ULONG>(raw.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
    no_random_source(what, "BCryptGenRandom failed");
}
#else
// getrandom blocks only until the pool is initialised once after boot, which
// has long happened by the time a desktop session starts.
void fill_random(std::span<unsigned char> raw, std::string_view what) {
  std::size_t got = 0;
  while (got < raw.size()) {
    ssize_t n = getrandom(raw.data() + got, raw.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      no_random_source(what, std::strerror(errno));
    }
    got += static_cast<std::size_t>(n);
  }
}
#endif

std::string random_hex(std::size_t bytes, std::string_view what) {
  std::vector<unsigned char> raw(bytes);
  fill_random(raw, what);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes * 2);
  for (unsigned char c : raw) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

}  // namespace tallyvine::shell
