#pragma once
// The system's random source: getrandom on Linux, BCryptGenRandom on Windows.
#include <span>
#include <string>
#include <string_view>

namespace tallyvine::shell {

// Fills `raw` from the system's random source. Without it nothing that this
// process draws (the invoke key, a sign-in state) could be trusted, so a
// failure ends the process with "unable to draw <what> from the system random
// source: <reason>".
void fill_random(std::span<unsigned char> raw, std::string_view what);

// `bytes` random bytes, hex encoded (lower case).
std::string random_hex(std::size_t bytes, std::string_view what);

}  // namespace tallyvine::shell
