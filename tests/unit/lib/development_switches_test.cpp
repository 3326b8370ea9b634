// The development switches: read in a build that has them, refused with a
// message naming the switch in one that has not.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <tallyvine/lib/development_switches.hpp>

namespace lib = tallyvine::lib;

namespace {

// One row of the table. dev_variable is the variable's value, with nullptr meaning unset.
// with_switches is what a build with switches yields. refused_in_release names what a release
// build's error quotes, or is nullopt when release accepts the input.
struct Case {
  const char* name;
  std::vector<std::string> argv;
  const char* dev_variable;
  lib::DevelopmentSwitches with_switches;
  std::optional<std::string> refused_in_release;  // the switch the message names
};

// Only exact "--dev" and "--automation" count, anywhere after argv[0] and even after a deep link;
// lookalikes such as "--devtools", "-dev", "--automation=1" and "--DEV" are ignored. The variable
// turns on development only when it is exactly "1", so "0", "" and "1 " do nothing. When several
// switches are present, the release error names the first in argv order: in both_first_named that
// is "--automation".
TEST(DevelopmentSwitches, Table) {
  const Case cases[] = {
      {"none", {"/opt/tv"}, nullptr, {false, false}, std::nullopt},
      {"deep_link_only", {"/opt/tv", "tallyvine://auth/callback?code=1"}, nullptr, {false, false}, std::nullopt},
      {"dev", {"/opt/tv", "--dev"}, nullptr, {true, false}, "--dev"},
      {"automation", {"/opt/tv", "--automation"}, nullptr, {false, true}, "--automation"},
      {"both_first_named", {"/opt/tv", "--automation", "x", "--dev"}, nullptr, {true, true}, "--automation"},
      {"variable_one", {"/opt/tv"}, "1", {true, false}, "TALLYVINE_DEV=1"},
      {"variable_other_values_ignored", {"/opt/tv"}, "0", {false, false}, std::nullopt},
      {"variable_empty", {"/opt/tv"}, "", {false, false}, std::nullopt},
      {"variable_with_more", {"/opt/tv"}, "1 ", {false, false}, std::nullopt},
      {"switch_after_url", {"/opt/tv", "tallyvine://x", "--dev"}, nullptr, {true, false}, "--dev"},
      {"program_path_is_not_a_switch", {"--dev"}, nullptr, {false, false}, std::nullopt},
      {"lookalikes_are_not_switches",
       {"/opt/tv", "--devtools", "-dev", "--automation=1", "--DEV"},
       nullptr,
       {false, false},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A build with switches accepts every row, so a failure here prints the unexpected error.
    auto dev = lib::development_switches(c.argv, c.dev_variable, /*built_in=*/true);
    ASSERT_TRUE(dev.has_value()) << dev.error();
    EXPECT_EQ(dev->development, c.with_switches.development);
    EXPECT_EQ(dev->automation, c.with_switches.automation);

    // The same input in a build without switches is either accepted with both flags off or
    // refused.
    auto release = lib::development_switches(c.argv, c.dev_variable, /*built_in=*/false);
    if (!c.refused_in_release) {
      ASSERT_TRUE(release.has_value()) << release.error();
      EXPECT_FALSE(release->development || release->automation);
      // Accepted rows have no message to check.
      continue;
    }
    ASSERT_FALSE(release.has_value());
    // The message begins with "tallyvine: ", then the switch (or "TALLYVINE_DEV=1" for the
    // variable), then " is a development switch".
    EXPECT_TRUE(release.error().starts_with("tallyvine: " + *c.refused_in_release + " is a development switch"))
        << release.error();
  }
}

}  // namespace
