// Opening addresses for real: xdg-open hands them to a recording handler
// registered as the default in a throwaway desktop.
#include <gtest/gtest.h>

#include "tallyvine/integrations/external_url.hpp"
#include "xdg_env.hpp"

namespace eu = tallyvine::integrations::external_url;
using tallyvine::testing::XdgSandbox;
using Runs = std::vector<std::vector<std::string>>;

namespace {

TEST(ExternalUrlOpen, AddressReachesTheHandlerTrimmedAndWhole) {
  struct Case {
    const char* name;
    std::string url, received;
  } cases[] = {
      {"surrounded_by_blanks", " \r\n https://a.invalid/login?next=/pos \n", "https://a.invalid/login?next=/pos"},
      {"two_query_parameters", "https://a.invalid/?a=1&b=2", "https://a.invalid/?a=1&b=2"},
      {"localhost_port_3000", "http://localhost:3000", "http://localhost:3000"},
      {"loopback_callback", "http://127.0.0.1:17654/auth/callback?code=1",
       "http://127.0.0.1:17654/auth/callback?code=1"},
      {"mailto_alone", "mailto:", "mailto:"},
      {"double_quote", "https://a.invalid/?q=\"x\"", "https://a.invalid/?q=\"x\""},
      {"apostrophe", "https://a.invalid/?q='x'", "https://a.invalid/?q='x'"},
      {"semicolon", "https://a.invalid/?q=1;touch injected-semicolon",
       "https://a.invalid/?q=1;touch injected-semicolon"},
      {"pipe", "https://a.invalid/?q=1|touch injected-pipe", "https://a.invalid/?q=1|touch injected-pipe"},
      {"command_substitution", "https://a.invalid/?q=$(touch injected-subst)",
       "https://a.invalid/?q=$(touch injected-subst)"},
      {"backtick", "https://a.invalid/?q=`touch injected-backtick`", "https://a.invalid/?q=`touch injected-backtick`"},
      {"ampersand_and_redirects", "https://a.invalid/?a=1&touch injected-amp>x<y^%PATH%",
       "https://a.invalid/?a=1&touch injected-amp>x<y^%PATH%"},
      {"dash_inside", "https://-a.invalid/--help", "https://-a.invalid/--help"},
      {"newline_inside", "https://a.invalid/?q=1\ntouch injected-newline",
       "https://a.invalid/?q=1\ntouch injected-newline"},
  };
  XdgSandbox desktop;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    desktop.clear_runs();
    auto r = eu::open_external_url(c.url);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message);
    EXPECT_EQ(desktop.runs(), (Runs{{c.received}})) << "exactly one handler run with the address as one argument";
    EXPECT_EQ(desktop.stray_files(), 0u) << "nothing else ran";
  }
}

TEST(ExternalUrlOpen, LeadingDashIsRefusedBeforeAnythingRuns) {
  XdgSandbox desktop;
  auto r = eu::open_external_url("--help https://a.invalid");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "URL externa no permitida.");
  EXPECT_TRUE(desktop.runs().empty());
}

TEST(ExternalUrlOpen, RefusedAndEmptyStartNothing) {
  XdgSandbox desktop;
  for (const char* url :
       {"", "   ", "http://localhost", "HTTPS://a.invalid", "tel:1", "file:///etc/passwd", "javascript:alert(1)"}) {
    (void)eu::open_external_url(url);
  }
  EXPECT_TRUE(desktop.runs().empty());
}

TEST(ExternalUrlOpen, LoopbackPrefixWithUserInformationStartsNothing) {
  // Each begins with a loopback prefix but sends the browser to another host
  // over plain http.
  XdgSandbox desktop;
  for (const char* url : {"http://127.0.0.1:@evil.example/", "http://localhost:3000@evil.example/x",
                          "http://127.0.0.1:80\t@evil.example/"}) {
    SCOPED_TRACE(url);
    auto r = eu::open_external_url(url);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, "URL externa no permitida.");
  }
  EXPECT_TRUE(desktop.runs().empty());
}

TEST(ExternalUrlOpen, MailtoThatAttachesALocalFileStartsNothing) {
  XdgSandbox desktop;
  for (const char* url :
       {"mailto:a@b.example?attach=/etc/passwd", "mailto:a@b.example?subject=x&Attach=~/.ssh/id_rsa"}) {
    SCOPED_TRACE(url);
    auto r = eu::open_external_url(url);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, "URL externa no permitida.");
  }
  EXPECT_TRUE(desktop.runs().empty());
}

TEST(ExternalUrlOpen, HandlerFailureGivesTheFixedMessage) {
  XdgSandbox desktop;
  ::setenv("RECORDER_EXIT", "3", 1);
  auto r = eu::open_external_url("https://a.invalid/");
  ::unsetenv("RECORDER_EXIT");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "No se pudo abrir la URL externa.");
}

TEST(ExternalUrlOpen, NoHandlerForTheSchemeGivesTheFixedMessage) {
  // tallyvine:// has no handler in this desktop: xdg-open reports failure.
  XdgSandbox desktop;
  ::setenv("BROWSER", "false", 1);
  auto r = eu::open_external_url("tallyvine://auth/callback?code=1");
  ::unsetenv("BROWSER");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "No se pudo abrir la URL externa.");
  EXPECT_TRUE(desktop.runs().empty());
}

TEST(ExternalUrlOpen, OpenerThatCannotStartGivesTheSystemText) {
  XdgSandbox desktop;
  std::string old_path = std::getenv("PATH");
  ::setenv("PATH", (desktop.root() / "nothing-here").c_str(), 1);
  auto r = eu::open_external_url("https://a.invalid/");
  ::setenv("PATH", old_path.c_str(), 1);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "No such file or directory");
}

}  // namespace
