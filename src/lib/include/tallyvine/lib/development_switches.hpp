#pragma once
// The development switches of a launch, and the rule that only development
// and test builds have them. Header-only and free of the shell, so the rule is
// tested on its own.
#include <cstring>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace tallyvine::lib {

// `--dev` or TALLYVINE_DEV=1: the front-end comes from the development server
// on 127.0.0.1:3000. `--automation`: WebDriver may drive the window.
struct DevelopmentSwitches {
  bool development = false;
  bool automation = false;
};

// The exit status of a launch refused for its switches.
inline constexpr int refused_switch_status = 2;

// Reads the development switches from the arguments (the program path first)
// and the value of TALLYVINE_DEV (null when unset). A build without them
// (`built_in` false: release builds) refuses a launch that asks for one, with
// a message naming the first: each would hand the invoke key and the full
// grant to whatever answers on a local port, which any local user can bind.
inline std::expected<DevelopmentSwitches, std::string> development_switches(std::span<const std::string> argv,
                                                                            const char* dev_variable, bool built_in) {
  DevelopmentSwitches out;
  std::string_view asked;
  for (std::size_t i = 1; i < argv.size(); ++i) {
    if (argv[i] == "--dev") out.development = true;
    else if (argv[i] == "--automation") out.automation = true;
    else continue;
    if (asked.empty()) asked = argv[i];
  }
  if (dev_variable && std::strcmp(dev_variable, "1") == 0) {
    out.development = true;
    if (asked.empty()) asked = "TALLYVINE_DEV=1";
  }
  if (!built_in && !asked.empty())
    return std::unexpected("tallyvine: " + std::string(asked) +
                           " is a development switch, which only development and test builds have; this build does "
                           "not start with it.");
  return out;
}

}  // namespace tallyvine::lib
