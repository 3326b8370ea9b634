// The command line: what a launch asks for, and the usage it is shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tallyvine/lib/command_line.hpp>

namespace lib = tallyvine::lib;
using Action = lib::CommandLineAction;

namespace {

// One row of the table. argv includes the program path at index 0. development_switches says
// whether the build accepts "--dev" and "--automation". unknown is the switch the result reports,
// and stays empty unless the action is unknown_switch.
struct Case {
  const char* name;
  std::vector<std::string> argv;
  bool development_switches;
  Action action;
  std::string unknown;
};

// Arguments are read left to right, and the first help, version or unrecognised switch decides the
// action. A later switch does not override an earlier one: "--version --help" gives version and
// "--bogus --help" gives unknown_switch. An argument without a leading dash, such as a deep link,
// is passed over, and argv[0] is not read as a switch. Only exact spellings match, so "--help=all"
// and a lone "-" are unknown. Development switches are accepted only when the flag is true, and
// then a later "--help" still decides.
TEST(CommandLine, Table) {
  const Case cases[] = {
      {"nothing", {"/opt/tv"}, false, Action::run, ""},
      {"deep_link", {"/opt/tv", "tallyvine://auth/callback?code=1"}, false, Action::run, ""},
      {"help", {"/opt/tv", "--help"}, false, Action::help, ""},
      {"short_help", {"/opt/tv", "-h"}, false, Action::help, ""},
      {"version", {"/opt/tv", "--version"}, false, Action::version, ""},
      {"help_after_a_deep_link", {"/opt/tv", "tallyvine://x", "--help"}, false, Action::help, ""},
      {"first_of_help_and_version_wins", {"/opt/tv", "--version", "--help"}, false, Action::version, ""},
      {"unknown_switch", {"/opt/tv", "--fullscreen"}, false, Action::unknown_switch, "--fullscreen"},
      {"unknown_before_help", {"/opt/tv", "--bogus", "--help"}, false, Action::unknown_switch, "--bogus"},
      {"lone_dash", {"/opt/tv", "-"}, false, Action::unknown_switch, "-"},
      {"lookalike_of_help", {"/opt/tv", "--help=all"}, false, Action::unknown_switch, "--help=all"},
      {"dev_switches_in_a_build_with_them", {"/opt/tv", "--automation", "--dev"}, true, Action::run, ""},
      {"dev_switch_then_help", {"/opt/tv", "--automation", "--help"}, true, Action::help, ""},
      {"dev_switch_in_a_build_without_them", {"/opt/tv", "--dev"}, false, Action::unknown_switch, "--dev"},
      {"program_path_is_not_a_switch", {"--help"}, false, Action::run, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // read_command_line returns a CommandLine holding the chosen action and the offending switch
    // text, if any.
    const lib::CommandLine got = lib::read_command_line(c.argv, c.development_switches);
    EXPECT_EQ(got.action, c.action);
    EXPECT_EQ(got.unknown, c.unknown);
  }
}

// usage takes the product name and the same build flag. The expected prefix shows the name in
// lower case, followed by the switches.
TEST(CommandLine, UsageNamesTheSwitchesOfThisBuild) {
  const std::string release = lib::usage("Tallyvine", false);
  EXPECT_TRUE(release.starts_with("Usage: tallyvine ")) << release;
  EXPECT_NE(release.find("--help"), std::string::npos);
  EXPECT_NE(release.find("--version"), std::string::npos);
  // npos means the text is absent: a release build's usage must not mention the development
  // switches, while the test build's usage must.
  EXPECT_EQ(release.find("--dev"), std::string::npos) << release;
  EXPECT_EQ(release.find("--automation"), std::string::npos) << release;

  const std::string test = lib::usage("Tallyvine", true);
  EXPECT_NE(test.find("--dev"), std::string::npos) << test;
  EXPECT_NE(test.find("--automation"), std::string::npos) << test;
}

}  // namespace
