// Scheme registration in a throwaway desktop: the files written, the same
// mimeapps.list edit as xdg-mime, and xdg-open (directly and through the
// external URL opener) starting the registered program with the address.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "tallyvine/integrations/deep_links.hpp"
#include "tallyvine/integrations/external_url.hpp"
#include "tallyvine/integrations/testing/fake_host.hpp"
#include "xdg_env.hpp"

namespace dl = tallyvine::integrations::deep_links;
namespace fs = std::filesystem;
using tallyvine::integrations::testing::FakeHost;
using tallyvine::testing::XdgSandbox;
using Runs = std::vector<std::vector<std::string>>;

namespace {

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string run(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  char buf[256];
  while (p && std::fgets(buf, sizeof buf, p)) out += buf;
  if (p) ::pclose(p);
  return out;
}

TEST(DeepLinkRegistration, FoldersFollowXdgVariables) {
  XdgSandbox desktop;
  auto f = dl::xdg_folders();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->data_home, desktop.root() / "data");
  EXPECT_EQ(f->config_home, desktop.root() / "config");
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("XDG_CONFIG_HOME");
  f = dl::xdg_folders();
  EXPECT_EQ(f->data_home, desktop.root() / "home/.local/share");
  EXPECT_EQ(f->config_home, desktop.root() / "home/.config");
}

TEST(DeepLinkRegistration, WritesEntryAndDefaultKeepingOtherEntries) {
  XdgSandbox desktop;
  std::string before = read(desktop.root() / "config/mimeapps.list");
  ASSERT_NE(before.find("x-scheme-handler/https=tv-test-recorder.desktop"), std::string::npos);
  ASSERT_TRUE(dl::register_scheme("/opt/tallyvine/tallyvine").has_value());
  EXPECT_EQ(read(desktop.root() / "data/applications/com.orvex.tallyvine.desktop"),
            dl::desktop_entry("/opt/tallyvine/tallyvine"));
  std::string after = read(desktop.root() / "config/mimeapps.list");
  EXPECT_EQ(after, before + "x-scheme-handler/tallyvine=com.orvex.tallyvine.desktop\n");
  EXPECT_EQ(run("xdg-mime query default x-scheme-handler/tallyvine"), "com.orvex.tallyvine.desktop\n");
  EXPECT_EQ(run("desktop-file-validate " + (desktop.root() / "data/applications/com.orvex.tallyvine.desktop").string()),
            "");
}

TEST(DeepLinkRegistration, EveryStartPointsAtTheLastExecutable) {
  XdgSandbox desktop;
  ASSERT_TRUE(dl::register_scheme("/opt/old/tallyvine").has_value());
  ASSERT_TRUE(dl::register_scheme("/opt/new version/tallyvine").has_value());
  EXPECT_NE(read(desktop.root() / "data/applications/com.orvex.tallyvine.desktop")
                .find("\nExec=\"/opt/new version/tallyvine\" %u\n"),
            std::string::npos);
  std::string list = read(desktop.root() / "config/mimeapps.list");
  EXPECT_EQ(list.find("x-scheme-handler/tallyvine="), list.rfind("x-scheme-handler/tallyvine=")) << "one line only";
}

TEST(DeepLinkRegistration, SameEditAsXdgMime) {
  const std::string samples[] = {
      "",
      "[Default Applications]\ntext/plain=gedit.desktop\n",
      "[Default Applications]\nx-scheme-handler/tallyvine=old.desktop\ntext/plain=a.desktop\n",
      "[Default Applications]\na/b=x.desktop\n\n[Added Associations]\nx-scheme-handler/tallyvine=y.desktop;\n\n",
      "[Added Associations]\na/b=x.desktop;\n",
      "# comment\n\n\n[Default Applications]\na/b=x.desktop",
      "[Default Applications]\nx-scheme-handler/tallyvine=a.desktop\nx-scheme-handler/tallyvine=b.desktop\n",
  };
  XdgSandbox desktop;
  fs::path list = desktop.root() / "config/mimeapps.list";
  for (const std::string& sample : samples) {
    SCOPED_TRACE(sample);
    std::ofstream(list, std::ios::binary | std::ios::trunc) << sample;
    ASSERT_EQ(std::system("xdg-mime default com.orvex.tallyvine.desktop x-scheme-handler/tallyvine"), 0);
    EXPECT_EQ(dl::set_default_application(sample, "x-scheme-handler/tallyvine", "com.orvex.tallyvine.desktop"),
              read(list));
  }
}

TEST(DeepLinkRegistration, FailureIsReported) {
  XdgSandbox desktop;
  std::ofstream(desktop.root() / "not-a-folder") << "x";
  ::setenv("XDG_DATA_HOME", (desktop.root() / "not-a-folder").c_str(), 1);
  auto r = dl::register_scheme("/opt/tallyvine/tallyvine");
  ASSERT_FALSE(r.has_value());
  EXPECT_FALSE(r.error().empty());
}

TEST(DeepLinkStartup, StartUrlNavigatesThenRegisters) {
  XdgSandbox desktop;
  FakeHost host;
  host.visible = false;
  dl::DeepLinkFacility facility(dl::start_url(std::vector<std::string>{"/opt/tv", "tallyvine://auth/callback?code=1"}));
  ASSERT_TRUE(dl::startup(host, facility, "/opt/tv").has_value());
  EXPECT_EQ(host.log, (std::vector<std::string>{"show", "focus",
                                                "eval window.location.assign(\"/auth/callback?code=1\");"}));
  EXPECT_TRUE(fs::exists(desktop.root() / "data/applications/com.orvex.tallyvine.desktop"));
  // The listener registered by startup serves later second launches.
  host.log.clear();
  facility.examine_second_launch(std::vector<std::string>{"/opt/tv", "tallyvine://auth/callback#s"});
  EXPECT_EQ(host.log,
            (std::vector<std::string>{"show", "focus", "eval window.location.assign(\"/auth/callback#s\");"}));
}

TEST(DeepLinkStartup, StartWithAFurtherArgumentDoesNotNavigate) {
  XdgSandbox desktop;
  FakeHost host;
  dl::DeepLinkFacility facility(
      dl::start_url(std::vector<std::string>{"/opt/tv", "tallyvine://auth/callback?code=1", "--x"}));
  ASSERT_TRUE(dl::startup(host, facility, "/opt/tv").has_value());
  EXPECT_TRUE(host.log.empty());
}

TEST(DeepLinkStartup, RegistrationFailureIsFatalAfterTheListener) {
  XdgSandbox desktop;
  std::ofstream(desktop.root() / "not-a-folder") << "x";
  ::setenv("XDG_CONFIG_HOME", (desktop.root() / "not-a-folder").c_str(), 1);
  FakeHost host;
  dl::DeepLinkFacility facility;
  EXPECT_FALSE(dl::startup(host, facility, "/opt/tv").has_value());
}

// The desktop's opener starts the registered program with the address as its
// one argument: here the "program" is the recording handler.
TEST(DeepLinkOpen, RegisteredProgramReceivesTheAddress) {
  XdgSandbox desktop;
  ASSERT_TRUE(dl::register_scheme(desktop.root() / "recorder").has_value());
  ASSERT_EQ(std::system("xdg-open 'tallyvine://auth/callback#section'"), 0);
  EXPECT_EQ(desktop.runs(), (Runs{{"tallyvine://auth/callback#section"}}));
  desktop.clear_runs();
  auto r = tallyvine::integrations::external_url::open_external_url(" tallyvine://auth/callback?code=1&state=x ");
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(desktop.runs(), (Runs{{"tallyvine://auth/callback?code=1&state=x"}}));
}

}  // namespace
