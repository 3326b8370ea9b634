// Deep links without the desktop: URL normal form and the start-URL rule, the
// callback rule, the handler, the second-launch sequence, the Exec quoting and
// the mimeapps.list edit.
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

TEST(DeepLinkStartUrl, Table) {
  struct Case {
    const char* name;
    Args argv;
    std::optional<std::string> url;
  } cases[] = {
      {"callback_with_query", {"/opt/tallyvine", "tallyvine://auth/callback?code=1"}, "tallyvine://auth/callback?code=1"},
      {"any_url_of_the_scheme", {"/opt/tallyvine", "tallyvine://open"}, "tallyvine://open"},
      {"scheme_lower_cased", {"/opt/tallyvine", "TallyVine://auth/callback#x"}, "tallyvine://auth/callback#x"},
      {"space_percent_encoded", {"tv", "tallyvine://auth/callback?code=a b"}, "tallyvine://auth/callback?code=a%20b"},
      {"surrounding_blanks_and_inner_tabs_removed", {"tv", " tallyvine://auth/call\tback?x=1\n"},
       "tallyvine://auth/callback?x=1"},
      {"no_argument", {"/opt/tallyvine"}, std::nullopt},
      {"further_argument", {"/opt/tallyvine", "tallyvine://auth/callback?code=1", "--x"}, std::nullopt},
      {"other_scheme", {"/opt/tallyvine", "https://a.invalid/"}, std::nullopt},
      {"not_a_url", {"/opt/tallyvine", "--automation"}, std::nullopt},
      {"relative", {"/opt/tallyvine", "/auth/callback"}, std::nullopt},
      {"bad_host", {"/opt/tallyvine", "tallyvine://a b/"}, std::nullopt},
      {"empty", {}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(dl::start_url(c.argv), c.url) << c.name;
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

TEST(DeepLinkSecondLaunch, SignInUrlNavigatesTwice) {
  FakeHost host;
  dl::DeepLinkFacility facility;
  facility.on_open_url([&](const std::vector<std::string>& urls) {
    for (const auto& u : urls) dl::handle_deep_link(host, u);
  });
  Args argv = {"/opt/tallyvine/tallyvine", "tallyvine://auth/callback#section"};
  dl::on_second_launch(host, facility, argv, "/home/x");
  Log want = navigation("/auth/callback#section");
  Log twice = want;
  twice.insert(twice.end(), want.begin(), want.end());
  EXPECT_EQ(host.log, twice);
  EXPECT_EQ(facility.current(), std::vector<std::string>{"tallyvine://auth/callback#section"});
}

TEST(DeepLinkSecondLaunch, FacilityListenerRunsBeforeTheArguments) {
  FakeHost host;
  dl::DeepLinkFacility facility;
  std::vector<std::string> order;
  facility.on_open_url([&](const std::vector<std::string>& urls) { order.push_back("listener " + urls.at(0)); });
  Args argv = {"/opt/tv", "tallyvine://auth/callback?code=1"};
  dl::on_second_launch(host, facility, argv, "/");
  order.push_back(host.log.empty() ? "no navigation yet" : "navigated");
  EXPECT_EQ(order, (std::vector<std::string>{"listener tallyvine://auth/callback?code=1", "navigated"}));
}

TEST(DeepLinkSecondLaunch, WithoutUrlNothingHappens) {
  FakeHost host;
  host.visible = false;
  dl::DeepLinkFacility facility(std::string("tallyvine://auth/callback?code=start"));
  int heard = 0;
  facility.on_open_url([&](const std::vector<std::string>&) { ++heard; });
  dl::on_second_launch(host, facility, Args{"/opt/tv"}, "/");
  dl::on_second_launch(host, facility, Args{"/opt/tv", "tallyvine://auth/callback?code=1", "extra"}, "/");
  EXPECT_EQ(heard, 0);
  EXPECT_EQ(facility.current(), std::vector<std::string>{"tallyvine://auth/callback?code=start"});
  // The further argument stops the start-URL rule, but each argument still goes
  // to the handler on its own.
  EXPECT_EQ(host.log, navigation("/auth/callback?code=1"));
  host.log.clear();
  dl::on_second_launch(host, facility, Args{}, "/");
  EXPECT_TRUE(host.log.empty());
}

TEST(DeepLinkSecondLaunch, RejectedUrlsAreIgnored) {
  FakeHost host;
  dl::DeepLinkFacility facility;
  facility.on_open_url([&](const std::vector<std::string>& urls) {
    for (const auto& u : urls) dl::handle_deep_link(host, u);
  });
  for (const char* url : {"tallyvine://auth/callback/", "tallyvine://auth/callbackx", "tallyvine://open"})
    dl::on_second_launch(host, facility, Args{"/opt/tv", url}, "/");
  EXPECT_TRUE(host.log.empty());
}

TEST(DeepLinkSecondLaunch, ArgumentsAloneGoToTheHandlerInOrder) {
  FakeHost host;
  dl::handle_launch_arguments(host, Args{"tallyvine://auth/callback?a=1", "/opt/tv", "tallyvine://auth/callback#b"});
  Log want = navigation("/auth/callback?a=1");
  Log second = navigation("/auth/callback#b");
  want.insert(want.end(), second.begin(), second.end());
  EXPECT_EQ(host.log, want);
}

TEST(DeepLinkRegistration, ExecArgument) {
  struct Case {
    const char* name;
    std::string arg, want;
  } cases[] = {
      {"plain", "/opt/tallyvine/tallyvine", "/opt/tallyvine/tallyvine"},
      {"space", "/home/ana/Mis Apps/tallyvine", R"("/home/ana/Mis Apps/tallyvine")"},
      {"dollar_and_quote", "/opt/a$b\"c", R"("/opt/a\\$b\\"c")"},
      {"backslash", "/opt/a\\b", R"("/opt/a\\\\b")"},
      {"percent", "/opt/100%/tv", "/opt/100%%/tv"},
      {"accented", "/home/jos\u00e9/tv", "/home/jos\u00e9/tv"},
  };
  for (const auto& c : cases) EXPECT_EQ(dl::exec_argument(c.arg), c.want) << c.name;
}

TEST(DeepLinkRegistration, DesktopEntry) {
  std::string entry = dl::desktop_entry("/opt/tallyvine/tallyvine");
  EXPECT_TRUE(entry.starts_with("[Desktop Entry]\n"));
  EXPECT_NE(entry.find("\nExec=/opt/tallyvine/tallyvine %u\n"), std::string::npos);
  EXPECT_NE(entry.find("\nMimeType=x-scheme-handler/tallyvine;\n"), std::string::npos);
  EXPECT_NE(entry.find("\nType=Application\n"), std::string::npos);
}

TEST(DeepLinkRegistration, MimeappsEdit) {
  const std::string t = "x-scheme-handler/tallyvine", d = "com.orvex.tallyvine.desktop";
  struct Case {
    const char* name;
    std::string in, want;
  } cases[] = {
      {"empty_file", "", "\n[Default Applications]\nx-scheme-handler/tallyvine=com.orvex.tallyvine.desktop\n"},
      {"added_to_section", "[Default Applications]\ntext/plain=gedit.desktop\n",
       "[Default Applications]\ntext/plain=gedit.desktop\nx-scheme-handler/tallyvine=com.orvex.tallyvine.desktop\n"},
      {"replaced_in_place",
       "[Default Applications]\nx-scheme-handler/tallyvine=old.desktop\ntext/plain=gedit.desktop\n",
       "[Default Applications]\nx-scheme-handler/tallyvine=com.orvex.tallyvine.desktop\ntext/plain=gedit.desktop\n"},
      {"before_next_section_and_its_blank",
       "[Default Applications]\na/b=x.desktop\n\n[Added Associations]\nx-scheme-handler/tallyvine=y.desktop;\n",
       "[Default Applications]\na/b=x.desktop\nx-scheme-handler/tallyvine=com.orvex.tallyvine.desktop\n\n"
       "[Added Associations]\nx-scheme-handler/tallyvine=y.desktop;\n"},
      {"section_missing", "[Added Associations]\na/b=x.desktop;\n",
       "[Added Associations]\na/b=x.desktop;\n\n[Default Applications]\n"
       "x-scheme-handler/tallyvine=com.orvex.tallyvine.desktop\n"},
      {"no_final_line_break", "[Default Applications]\na/b=x.desktop",
       "[Default Applications]\na/b=x.desktop\nx-scheme-handler/tallyvine=com.orvex.tallyvine.desktop\n"},
      {"trailing_blanks_kept", "[Default Applications]\na/b=x.desktop\n\n\n",
       "[Default Applications]\na/b=x.desktop\nx-scheme-handler/tallyvine=com.orvex.tallyvine.desktop\n\n\n"},
      {"already_set", "[Default Applications]\nx-scheme-handler/tallyvine=com.orvex.tallyvine.desktop\n",
       "[Default Applications]\nx-scheme-handler/tallyvine=com.orvex.tallyvine.desktop\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(dl::set_default_application(c.in, t, d), c.want) << c.name;
}

}  // namespace
