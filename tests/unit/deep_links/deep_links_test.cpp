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

Log navigation(const std::string& target) { return {"show", "focus", "load http://127.0.0.1:17600" + target}; }

// The app of `host` started a web sign-in with state "s1".
void signing_in(FakeHost& host) {
  host.pending_state = "s1";
  host.pending_via = tallyvine::shell::SignInReturn::url_scheme;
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
  signing_in(host);
  host.visible = false;
  dl::handle_deep_link(host, "tallyvine://open?state=s1");
  dl::handle_deep_link(host, "tallyvine://auth/callbackx?state=s1");
  EXPECT_TRUE(host.log.empty());
  EXPECT_EQ(host.visible, false) << "an ignored URL leaves the window alone";
  dl::handle_deep_link(host, "tallyvine://auth/callback?state=s1&code=1");
  EXPECT_EQ(host.log, navigation("/auth/callback?state=s1&code=1"));
}

// What a web page in the user's browser can open while a sign-in is pending
// (or not): none of it may show, focus or navigate the window, and none of it
// may use up the pending state, so the user's real return still gets through.
TEST(DeepLinkHandler, ForgedReturnsWithoutThePendingStateAreRefused) {
  struct Case {
    const char* name;
    bool pending;
    const char* url;
  } cases[] = {
      {"forged_token_hash_while_signing_in", true, "tallyvine://auth/callback?token_hash=h&type=magiclink"},
      {"forged_session_fragment_while_signing_in", true, "tallyvine://auth/callback#access_token=a&refresh_token=r"},
      {"forged_code_clearing_the_pending_sign_in", true, "tallyvine://auth/callback?code=c"},
      {"forged_error_clearing_the_pending_sign_in", true, "tallyvine://auth/callback?error=x"},
      {"guessed_state", true, "tallyvine://auth/callback?state=s2&token_hash=h&type=magiclink"},
      {"empty_state", true, "tallyvine://auth/callback?state=&code=c"},
      {"state_only_in_the_fragment", true, "tallyvine://auth/callback#state=s1&access_token=a&refresh_token=r"},
      {"two_states_to_confuse_the_page", true, "tallyvine://auth/callback?state=s1&state=evil&code=c"},
      {"right_state_but_no_sign_in_started", false, "tallyvine://auth/callback?state=s1&code=c"},
  };
  for (const auto& c : cases) {
    FakeHost host;
    signing_in(host);
    if (!c.pending) host.pending_state.reset();
    host.visible = false;
    dl::handle_deep_link(host, c.url);
    EXPECT_TRUE(host.log.empty()) << c.name;
    EXPECT_EQ(host.visible, false) << c.name;
    if (c.pending) {
      EXPECT_EQ(host.pending_state, "s1") << c.name << ": the real return must still be accepted";
    }
  }
}

TEST(DeepLinkHandler, TheStateOfALoopbackSignInIsRefusedThroughTheUrlScheme) {
  FakeHost host;
  host.pending_state = "s1";
  host.pending_via = tallyvine::shell::SignInReturn::loopback;
  dl::handle_deep_link(host, "tallyvine://auth/callback?state=s1#access_token=a&refresh_token=r");
  EXPECT_TRUE(host.log.empty());
}

TEST(DeepLinkHandler, AReplayedReturnNavigatesOnce) {
  FakeHost host;
  signing_in(host);
  // The state may also be written with escapes; the page reads it decoded.
  dl::handle_deep_link(host, "tallyvine://auth/callback?st%61te=s1#access_token=a&refresh_token=r");
  dl::handle_deep_link(host, "tallyvine://auth/callback?state=s1#access_token=a&refresh_token=r");
  EXPECT_EQ(host.log, navigation("/auth/callback?st%61te=s1#access_token=a&refresh_token=r"));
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
    dl::handle_launch_arguments(host, c.argv, false);
    EXPECT_TRUE(host.log.empty()) << c.name;
    EXPECT_EQ(host.visible, false) << c.name;
  }
}

TEST(DeepLinkSecondLaunch, ArgumentsAloneGoToTheHandlerInOrder) {
  FakeHost host;
  signing_in(host);
  dl::handle_launch_arguments(
      host, Args{"tallyvine://auth/callback?a=1", "/opt/tv", "tallyvine://auth/callback?state=s1"}, false);
  EXPECT_EQ(host.log, navigation("/auth/callback?state=s1"));
}

TEST(DeepLinkSecondLaunch, AStartUrlTheFacilityDeliveredIsNotHandledAgain) {
  FakeHost host;
  signing_in(host);
  dl::handle_launch_arguments(host, Args{"/opt/tv", "tallyvine://auth/callback?state=s1"}, true);
  EXPECT_TRUE(host.log.empty());
  EXPECT_EQ(host.pending_state, "s1");
}

}  // namespace
