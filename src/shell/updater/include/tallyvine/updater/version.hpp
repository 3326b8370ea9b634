#pragma once
// Semantic versions (semver 2.0.0): parsing and precedence.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <tallyvine/updater/error.hpp>

namespace tallyvine::updater {

struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers
  std::string build;                     // ignored by precedence

  // Precedence: build metadata does not count, a pre-release sorts before its
  // release, identifiers compare numerically when both are numeric.
  friend std::strong_ordering operator<=>(const Version& a, const Version& b);
  friend bool operator==(const Version& a, const Version& b) { return std::is_eq(a <=> b); }
};

// Strict: no leading "v", no leading zeros, no empty identifiers, numbers that
// fit in 64 bits.
Result<Version> parse_version(std::string_view text);

// True only when `offered` is strictly newer than `installed`; either malformed
// is an error.
Result<bool> is_newer(std::string_view offered, std::string_view installed);

}  // namespace tallyvine::updater
