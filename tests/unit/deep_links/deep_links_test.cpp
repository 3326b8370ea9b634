// The deep-link handler without the desktop: the callback rule, the handler
// and the second-launch callback's own step.
#include <gtest/gtest.h>

#include "tallyvine/integrations/deep_links.hpp"
#include "tallyvine/integrations/testing/fake_host.hpp"

namespace dl = tallyvine::integrations::deep_links;
using tallyvine::integrations::testing::FakeHost;
using Log = std::vector<std::string>;
using Args = std::vector<std::string>;

namespace {

Log navigation(const std::string& target) {
  return {"show", "focus", "eval window.location.assign(\"" + target + "\");"};
}

TEST(DeepLinkCallbackRule, Table) {
  struct Case {
    const char* name;
    std::string url;
    std::optional<std::string> target;
  } cases[] = {
      {"alone", "tallyvine://auth/callback", "/auth/callback"},
      {"query", "tallyvine://auth/callback?code=1&state=x", "/auth/callback?code=1&state=x"},
      {"fragment", "tallyvine://auth/callback#section", "/auth/callback#section"},
      {"trimmed", " \n tallyvine://auth/callback?code=1\u3000", "/auth/callback?code=1"},
      {"query_carried_unchanged", "tallyvine://auth/callback?next=%2Fpos&x=\"'", "/auth/callback?next=%2Fpos&x=\"'"},
      {"invalid_utf8_replaced", "tallyvine://auth/callback?x=\xFF", "/auth/callback?x=\uFFFD"},
      {"trailing_slash", "tallyvine://auth/callback/", std::nullopt},
      {"longer_word", "tallyvine://auth/callbackx", std::nullopt},
      {"other_path", "tallyvine://open", std::nullopt},
      {"upper_case", "TALLYVINE://auth/callback", std::nullopt},
      {"program_path", "/usr/bin/tallyvine", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(dl::callback_target(c.url), c.target) << c.name;
}

TEST(DeepLinkHandler, NavigatesOnlyForCallbacks) {
  FakeHost host;
  host.visible = false;
  dl::handle_deep_link(host, "tallyvine://open");
  dl::handle_deep_link(host, "tallyvine://auth/callbackx");
  EXPECT_TRUE(host.log.empty());
  EXPECT_EQ(host.visible, false) << "an ignored URL leaves the window alone";
  dl::handle_deep_link(host, "tallyvine://auth/callback?code=1");
  EXPECT_EQ(host.log, navigation("/auth/callback?code=1"));
}

TEST(DeepLinkSecondLaunch, ArgumentsWithoutCallbackChangeNothing) {
  struct Case {
    const char* name;
    Args argv;
  } cases[] = {
      {"program_alone", {"/opt/tv"}},
      {"no_arguments_at_all", {}},
      {"trailing_slash", {"/opt/tv", "tallyvine://auth/callback/"}},
      {"longer_word", {"/opt/tv", "tallyvine://auth/callbackx"}},
      {"other_path", {"/opt/tv", "tallyvine://open"}},
      {"web_address", {"/opt/tv", "https://127.0.0.1:17654/auth/callback?x=1"}},
  };
  for (const auto& c : cases) {
    FakeHost host;
    host.visible = false;
    dl::handle_launch_arguments(host, c.argv);
    EXPECT_TRUE(host.log.empty()) << c.name;
    EXPECT_EQ(host.visible, false) << c.name;
  }
}

TEST(DeepLinkSecondLaunch, ArgumentsAloneGoToTheHandlerInOrder) {
  FakeHost host;
  dl::handle_launch_arguments(host, Args{"tallyvine://auth/callback?a=1", "/opt/tv", "tallyvine://auth/callback#b"});
  Log want = navigation("/auth/callback?a=1");
  Log second = navigation("/auth/callback#b");
  want.insert(want.end(), second.begin(), second.end());
  EXPECT_EQ(host.log, want);
}

}  // namespace
