// Page events and callback navigation: the exact script texts, the escaping,
// the shell-event name check, and the order and presence of both paths.
#include <gtest/gtest.h>

#include <thread>

#include "tallyvine/integrations/page_events.hpp"
#include "tallyvine/integrations/testing/fake_host.hpp"

namespace pe = tallyvine::integrations::page_events;
using tallyvine::integrations::testing::FakeHost;
using Log = std::vector<std::string>;

namespace {

TEST(PageEventScript, Texts) {
  struct Case {
    const char* name;
    std::string got, want;
  } cases[] = {
      {"without_detail", pe::event_script("tallyvine:desktop-logout"),
       "window.dispatchEvent(new CustomEvent('tallyvine:desktop-logout'));"},
      {"pos", pe::event_script("tallyvine:desktop-navigate", "pos"),
       "window.dispatchEvent(new CustomEvent('tallyvine:desktop-navigate', { detail: 'pos' }));"},
      {"apostrophe_in_detail", pe::event_script("tallyvine:desktop-navigate", "o'clock"),
       R"(window.dispatchEvent(new CustomEvent('tallyvine:desktop-navigate', { detail: 'o\'clock' }));)"},
      {"backslash_then_apostrophe", pe::event_script("tallyvine:desktop-navigate", R"(a\'b)"),
       R"(window.dispatchEvent(new CustomEvent('tallyvine:desktop-navigate', { detail: 'a\\\'b' }));)"},
      {"name_apostrophe_escaped_backslash_kept", pe::event_script(R"(it's\x)"),
       R"(window.dispatchEvent(new CustomEvent('it\'s\x'));)"},
      {"other_characters_pass", pe::event_script("n", "l\u00ednea\n<b>\"x\""),
       "window.dispatchEvent(new CustomEvent('n', { detail: 'l\u00ednea\n<b>\"x\"' }));"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.want);
  }
}

TEST(PageEventName, Validity) {
  struct Case {
    const char* name;
    std::string text;
    bool valid;
  } cases[] = {
      {"product_event", "tallyvine:desktop-navigate", true},
      {"all_punctuation_allowed", "a-b/c:d_e", true},
      {"digits", "x123", true},
      {"letters_of_other_scripts", "evento:se\u00f1al:\u65e5\u672c:\u0391", true},
      {"empty", "", false},
      {"space", "tallyvine:desktop navigate", false},
      {"apostrophe", "it's", false},
      {"dot", "a.b", false},
      {"not_utf8", "a\xFF", false},
      {"double_quote", "a\"b", false},
      {"backslash", "a\\b", false},
      {"no_break_space", "a\u00a0b", false},
      {"line_separator_ends_a_script_line", "a\u2028b", false},
      {"emoji", "a\U0001F600", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pe::is_valid_event_name(c.text), c.valid);
  }
}

TEST(PageEventDispatch, NavigationSendsShellEventThenScript) {
  FakeHost host;
  pe::send_navigation_request(host, "pos");
  EXPECT_EQ(host.log,
            (Log{
                "emit tallyvine:desktop-navigate \"pos\"",
                "eval window.dispatchEvent(new CustomEvent('tallyvine:desktop-navigate', { detail: 'pos' }));",
            }));
}

TEST(PageEventDispatch, EventWithoutDetailHasNullPayload) {
  FakeHost host;
  pe::send_page_event(host, pe::check_updates);
  EXPECT_EQ(host.log, (Log{
                          "emit tallyvine:desktop-check-updates null",
                          "eval window.dispatchEvent(new CustomEvent('tallyvine:desktop-check-updates'));",
                      }));
}

TEST(PageEventDispatch, InvalidNameSkipsOnlyTheShellEvent) {
  FakeHost host;
  pe::send_page_event(host, "bad name");
  EXPECT_EQ(host.log, (Log{"eval window.dispatchEvent(new CustomEvent('bad name'));"}));
}

TEST(PageEventDispatch, NoMainWindowStillEmitsTheShellEvent) {
  FakeHost host;
  host.main_window = false;
  pe::send_navigation_request(host, "pos");
  pe::send_page_event(host, pe::logout);
  EXPECT_EQ(host.log, (Log{"emit tallyvine:desktop-navigate \"pos\"", "emit tallyvine:desktop-logout null"}));
}

TEST(CallbackNavigation, ShowsFocusesThenLoadsTheAbsoluteAddress) {
  FakeHost host;
  host.visible = false;
  pe::navigate_to_callback(host, "/auth/callback?code=1");
  EXPECT_EQ(host.log, (Log{"show", "focus", "load http://127.0.0.1:17600/auth/callback?code=1"}));
  EXPECT_EQ(host.visible, true);
}

TEST(CallbackNavigation, DestinationDependsOnThePageShown) {
  constexpr std::string_view local = "http://127.0.0.1:17600", hosted = "https://app.tallyvine.com";
  struct Case {
    const char* name;
    const char* shown;
    const char* destination;
  } cases[] = {
      {"a local page takes it in place", "http://127.0.0.1:17600/login/",
       "http://127.0.0.1:17600/auth/callback?code=1"},
      {"a hosted page takes it in place", "https://app.tallyvine.com/pos",
       "https://app.tallyvine.com/auth/callback?code=1"},
      {"the loopback server's own page", "http://127.0.0.1:17654/auth/callback?code=0",
       "http://127.0.0.1:17600/auth/callback?code=1"},
      {"a third-party page", "https://accounts.idp.example/consent", "http://127.0.0.1:17600/auth/callback?code=1"},
      {"a look-alike of the hosted origin", "https://app.tallyvine.com.evil.example/",
       "http://127.0.0.1:17600/auth/callback?code=1"},
      {"the hosted host on another port", "https://app.tallyvine.com:8443/",
       "http://127.0.0.1:17600/auth/callback?code=1"},
      {"no page yet", "", "http://127.0.0.1:17600/auth/callback?code=1"},
      {"an error page of the engine", "about:blank", "http://127.0.0.1:17600/auth/callback?code=1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pe::callback_destination(c.shown, "/auth/callback?code=1", local, hosted), c.destination) << c.name;
  EXPECT_EQ(pe::callback_destination("https://x.example/", "/auth/callback", local, ""),
            "http://127.0.0.1:17600/auth/callback");
}

TEST(CallbackNavigation, AForeignPageIsLeftForTheLocalOrigin) {
  FakeHost host;
  host.url = "http://127.0.0.1:17654/auth/callback";
  pe::navigate_to_callback(host, "/auth/callback#access_token=t");
  EXPECT_EQ(host.log, (Log{"show", "focus", "load http://127.0.0.1:17600/auth/callback#access_token=t"}));
}

TEST(CallbackNavigation, FailingStepsDoNotStopTheNext) {
  FakeHost host;
  host.fail_window_ops = true;
  pe::navigate_to_callback(host, "/auth/callback");
  EXPECT_EQ(host.log, (Log{"show", "focus", "load http://127.0.0.1:17600/auth/callback"}));
}

TEST(CallbackNavigation, NoMainWindowDoesNothing) {
  FakeHost host;
  host.main_window = false;
  pe::navigate_to_callback(host, "/auth/callback?code=1");
  EXPECT_TRUE(host.log.empty());
}

TEST(CallbackNavigation, PostedFromAnotherThreadRunsOnTheUserInterfaceThread) {
  FakeHost host;
  std::thread worker([&] { pe::post_navigate_to_callback(host, "/auth/callback#x"); });
  worker.join();
  EXPECT_TRUE(host.log.empty()) << "nothing touches the window before the posted task runs";
  EXPECT_EQ(host.run_posted(), 1);
  EXPECT_EQ(host.log, (Log{"show", "focus", "load http://127.0.0.1:17600/auth/callback#x"}));
}

}  // namespace
