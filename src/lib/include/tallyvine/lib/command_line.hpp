#pragma once
// What a launch asks for on its command line: to run (with deep links and the
// development switches), or only to print the usage or the version. Header-only
// and free of the shell, so the rule is tested on its own and nothing of the
// window is touched for --help or --version.
#include <span>
#include <string>
#include <string_view>

namespace tallyvine::lib {

enum class CommandLineAction { run, help, version, unknown_switch };

struct CommandLine {
  CommandLineAction action = CommandLineAction::run;
  std::string unknown;  // the first unknown switch, for unknown_switch
};

// The exit status of a launch with a switch this build does not know.
inline constexpr int unknown_switch_status = 2;

// Reads the arguments (the program path first). The first of --help (or -h),
// --version and an unknown switch decides; an argument that does not begin with
// "-" is a deep link or address and is left to the running application. The
// development switches count as known only in a build that has them (a release
// build refuses them before this, with its own message).
inline CommandLine read_command_line(std::span<const std::string> argv, bool development_switches_built_in) {
  for (std::size_t i = 1; i < argv.size(); ++i) {
    const std::string_view arg = argv[i];
    if (arg.empty() || arg.front() != '-') continue;
    if (arg == "--help" || arg == "-h") return {CommandLineAction::help, {}};
    if (arg == "--version") return {CommandLineAction::version, {}};
    if (development_switches_built_in && (arg == "--dev" || arg == "--automation")) continue;
    return {CommandLineAction::unknown_switch, std::string(arg)};
  }
  return {};
}

// The usage text: the switches this build takes, one a line.
inline std::string usage(std::string_view product, bool development_switches_built_in) {
  std::string out = "Usage: tallyvine [OPTION] [tallyvine://auth/callback...]\n";
  out += "Starts the ";
  out += product;
  out += " desktop client, or hands a sign-in return to the one already running.\n\n";
  out += "Options:\n";
  out += "  -h, --help      show this help and exit\n";
  out += "      --version   show the version and exit\n";
  if (development_switches_built_in) {
    out += "      --dev         load the front-end from the development server (or TALLYVINE_DEV=1)\n";
    out += "      --automation  let WebDriver drive the window\n";
  }
  return out;
}

}  // namespace tallyvine::lib
