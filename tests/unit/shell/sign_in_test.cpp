// The sign-in state and the top-level navigation rule, without the desktop.
#include <gtest/gtest.h>

#include <set>

#include <tallyvine/shell/navigation.hpp>
#include <tallyvine/shell/sign_in.hpp>

namespace {

using tallyvine::shell::NavigationOrigins;
using tallyvine::shell::PendingSignIn;
using tallyvine::shell::SignInReturn;
using tallyvine::shell::TopLevelNavigation;
using Clock = PendingSignIn::Clock;

TEST(PendingSignIn, StatesAreRandomAndUrlSafe) {
  PendingSignIn p;
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    std::string s = p.begin(SignInReturn::url_scheme);
    EXPECT_EQ(s.size(), 43u);
    EXPECT_EQ(s.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    seen.insert(s);
  }
  EXPECT_EQ(seen.size(), 64u);
}

TEST(PendingSignIn, AReturnIsTakenOnlyWithItsStateItsWayAndOnce) {
  const auto t0 = Clock::now();
  struct Case {
    const char* name;
    SignInReturn via;
    std::string state;  // "own" stands for the state begin() gave
    Clock::duration after;
    bool taken;
  } cases[] = {
      {"own_state", SignInReturn::loopback, "own", std::chrono::seconds(1), true},
      {"guessed_state", SignInReturn::loopback, "guessed", std::chrono::seconds(1), false},
      {"empty_state", SignInReturn::loopback, "", std::chrono::seconds(1), false},
      {"the_other_way_back", SignInReturn::url_scheme, "own", std::chrono::seconds(1), false},
      {"after_ten_minutes", SignInReturn::loopback, "own", PendingSignIn::lifetime, false},
  };
  for (const auto& c : cases) {
    PendingSignIn p;
    const std::string own = p.begin(SignInReturn::loopback, t0);
    const std::string state = c.state == "own" ? own : c.state;
    EXPECT_EQ(p.claim(c.via, state, t0 + c.after), c.taken) << c.name;
    // Used up when taken; a refused return does not cancel the user's own.
    EXPECT_EQ(p.claim(SignInReturn::loopback, own, t0 + std::chrono::seconds(2)),
              !c.taken && c.after < PendingSignIn::lifetime)
        << c.name;
  }
}

TEST(PendingSignIn, ALaterStartReplacesTheEarlierOne) {
  PendingSignIn p;
  EXPECT_FALSE(p.pending());
  EXPECT_FALSE(p.claim(SignInReturn::url_scheme, ""));
  const std::string first = p.begin(SignInReturn::url_scheme);
  const std::string second = p.begin(SignInReturn::url_scheme);
  EXPECT_TRUE(p.pending());
  EXPECT_FALSE(p.claim(SignInReturn::url_scheme, first));
  EXPECT_TRUE(p.claim(SignInReturn::url_scheme, second));
  EXPECT_FALSE(p.pending());
}

TEST(ReturnState, ReadAsTheCallbackPageReadsIt) {
  struct Case {
    const char* name;
    const char* target;
    std::optional<std::string> state;
  } cases[] = {
      {"first", "/auth/callback?state=abc&code=1", "abc"},
      {"last", "/auth/callback?code=1&state=abc", "abc"},
      {"with_a_fragment", "/auth/callback?state=abc#access_token=a", "abc"},
      {"escaped_key_and_value", "/auth/callback?st%61te=a%2Bb+c", "a+b c"},
      {"empty", "/auth/callback?state=", ""},
      {"bare_key", "/auth/callback?state", ""},
      {"none", "/auth/callback?code=1", std::nullopt},
      {"no_query", "/auth/callback", std::nullopt},
      {"only_in_the_fragment", "/auth/callback#state=abc", std::nullopt},
      {"fragment_before_the_question_mark", "/auth/callback#x?state=abc", std::nullopt},
      {"twice", "/auth/callback?state=abc&state=def", std::nullopt},
      {"twice_once_escaped", "/auth/callback?state=abc&%73tate=def", std::nullopt},
      {"a_longer_key", "/auth/callback?states=abc&xstate=abc", std::nullopt},
      {"bad_escape_kept", "/auth/callback?state=%zz", "%zz"},
  };
  for (const auto& c : cases) EXPECT_EQ(tallyvine::shell::return_state(c.target), c.state) << c.name;
}

TEST(TopLevelNavigation, Table) {
  const NavigationOrigins origins{
      .front_end = "http://127.0.0.1:17600",
      .hosted = "https://app.tallyvine.com",
      .always = tallyvine::shell::origin_list("https://checkout.stripe.com  https://www.paypal.com"),
      .during_sign_in = tallyvine::shell::origin_list("https://tallyvine.supabase.co https://accounts.google.com"),
      .sign_in_return = tallyvine::shell::origin_list("http://127.0.0.1:17654"),
  };
  using N = TopLevelNavigation;
  struct Case {
    const char* name;
    const char* url;
    bool pending;
    N expected;
  } cases[] = {
      {"local_page", "http://127.0.0.1:17600/login/", false, N::stay},
      {"hosted_page", "https://app.tallyvine.com/pos", false, N::stay},
      {"payment_checkout", "https://checkout.stripe.com/c/pay/x", false, N::stay},
      {"database_sign_in_during_oauth", "https://tallyvine.supabase.co/auth/v1/authorize", true, N::stay},
      {"identity_provider_during_oauth", "https://accounts.google.com/o/oauth2/auth", true, N::stay},
      {"database_sign_in_without_oauth", "https://tallyvine.supabase.co/auth/v1/authorize", false, N::open_outside},
      {"loopback_return_page", "http://127.0.0.1:17654/auth/callback?code=1", true, N::drop},
      {"phishing_page", "https://tallyvine-login.example/", false, N::open_outside},
      {"look_alike_host", "https://app.tallyvine.com.evil.example/", false, N::open_outside},
      {"hosted_host_on_another_port", "https://app.tallyvine.com:8443/", false, N::open_outside},
      {"hosted_host_over_http", "http://app.tallyvine.com/", false, N::open_outside},
      {"another_local_port", "http://127.0.0.1:3000/", false, N::open_outside},
      {"payment_site_not_listed", "https://stripe.com/", false, N::open_outside},
      {"user_information_is_no_address_of_ours", "https://app.tallyvine.com@evil.example/", false, N::drop},
      {"data_document", "data:text/html,<h1>Tallyvine</h1>", false, N::drop},
      {"blob_document", "blob:https://app.tallyvine.com/1234", false, N::drop},
      {"the_initial_empty_document", "about:blank", false, N::stay},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tallyvine::shell::top_level_navigation(c.url, origins, c.pending), c.expected) << c.name;
}

}  // namespace
