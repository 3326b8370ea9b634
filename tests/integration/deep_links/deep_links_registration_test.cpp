// The shell's scheme registration in a throwaway desktop: the files written,
// the same mimeapps.list edit as xdg-mime, and xdg-open (directly and through
// the external URL opener) starting the registered program with the address.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>

#include <tallyvine/shell/deep_links.hpp>

#include "tallyvine/integrations/external_url.hpp"
#include "xdg_env.hpp"

namespace dl = tallyvine::shell::deep_links;
namespace fs = std::filesystem;
using tallyvine::testing::XdgSandbox;
using Runs = std::vector<std::vector<std::string>>;

namespace {

constexpr std::string_view schemes[] = {"tallyvine"};
const tallyvine::shell::Identity identity{.product_name = "Tallyvine",
                                          .version = "1.0.0",
                                          .identifier = "com.orvex.tallyvine",
                                          .authors = "",
                                          .description = "Tallyvine - Plataforma de Comercio Local Inteligente",
                                          .maker_short_name = ""};

dl::XdgFolders folders(const XdgSandbox& desktop) { return {desktop.root() / "data", desktop.root() / "config"}; }

tallyvine::shell::Result<void> register_for(const XdgSandbox& desktop, const fs::path& executable) {
  return dl::register_schemes(executable, identity, schemes, folders(desktop));
}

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

TEST(DeepLinkRegistration, WritesEntryAndDefaultKeepingOtherEntries) {
  XdgSandbox desktop;
  std::string before = read(desktop.root() / "config/mimeapps.list");
  ASSERT_NE(before.find("x-scheme-handler/https=tv-test-recorder.desktop"), std::string::npos);
  ASSERT_TRUE(register_for(desktop, "/opt/tallyvine/tallyvine").has_value());
  EXPECT_EQ(read(desktop.root() / "data/applications/com.orvex.tallyvine.desktop"),
            dl::desktop_entry("/opt/tallyvine/tallyvine", identity, schemes));
  std::string after = read(desktop.root() / "config/mimeapps.list");
  EXPECT_EQ(after, before + "x-scheme-handler/tallyvine=com.orvex.tallyvine.desktop\n");
  EXPECT_EQ(run("xdg-mime query default x-scheme-handler/tallyvine"), "com.orvex.tallyvine.desktop\n");
  EXPECT_EQ(run("desktop-file-validate " + (desktop.root() / "data/applications/com.orvex.tallyvine.desktop").string()),
            "");
}

TEST(DeepLinkRegistration, EveryStartPointsAtTheLastExecutable) {
  XdgSandbox desktop;
  ASSERT_TRUE(register_for(desktop, "/opt/old/tallyvine").has_value());
  ASSERT_TRUE(register_for(desktop, "/opt/new version/tallyvine").has_value());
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

// Dotfile managers keep these files as links into a repository of their own;
// registering must update the file behind the link and leave the link alone.
TEST(DeepLinkRegistration, LinkedFilesAreWrittenThroughTheLink) {
  struct Case {
    const char* name;
    // Makes `at` a link chain ending in a file under `dotfiles`; returns that file.
    std::function<fs::path(const fs::path& at, const fs::path& dotfiles)> link;
    bool target_exists;
  } cases[] = {
      {"relative_link",
       [](const fs::path& at, const fs::path& dotfiles) {
         fs::path target = dotfiles / at.filename();
         fs::create_symlink(fs::relative(target, at.parent_path()), at);
         return target;
       },
       true},
      {"chain_of_two_links",
       [](const fs::path& at, const fs::path& dotfiles) {
         fs::path target = dotfiles / "real" / at.filename();
         fs::create_directories(target.parent_path());
         fs::create_symlink(target, dotfiles / "middle");
         fs::create_symlink(dotfiles / "middle", at);
         return target;
       },
       true},
      {"dangling_link",
       [](const fs::path& at, const fs::path& dotfiles) {
         fs::path target = dotfiles / ("new-" + at.filename().string());
         fs::create_symlink(target, at);
         return target;
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    XdgSandbox desktop;
    const fs::path dotfiles = desktop.root() / "dotfiles";
    fs::create_directories(dotfiles);
    const fs::path list = desktop.root() / "config/mimeapps.list";
    const fs::path entry = desktop.root() / "data/applications/com.orvex.tallyvine.desktop";
    const std::string before = read(list);
    fs::remove(list);
    const fs::path list_target = c.link(list, dotfiles);
    const fs::path entry_target = c.link(entry, dotfiles / "entry");
    if (c.target_exists) {
      std::ofstream(list_target, std::ios::binary) << before;
      std::ofstream(entry_target, std::ios::binary) << "[Desktop Entry]\nName=stale\n";
      fs::permissions(list_target, fs::perms::owner_read | fs::perms::owner_write);
    }

    ASSERT_TRUE(register_for(desktop, "/opt/tallyvine/tallyvine").has_value());
    EXPECT_TRUE(fs::is_symlink(list)) << "mimeapps.list is still a link";
    EXPECT_TRUE(fs::is_symlink(entry)) << "the desktop entry is still a link";
    EXPECT_EQ(read(list_target), (c.target_exists ? before : "\n[Default Applications]\n") +
                                     "x-scheme-handler/tallyvine=com.orvex.tallyvine.desktop\n");
    EXPECT_EQ(read(entry_target), dl::desktop_entry("/opt/tallyvine/tallyvine", identity, schemes));
    if (c.target_exists) {
      EXPECT_EQ(fs::status(list_target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    }
    for (const fs::path& folder : {list_target.parent_path(), entry_target.parent_path()})
      for (const auto& f : fs::directory_iterator(folder))
        EXPECT_EQ(f.path().string().find(".tallyvine-new"), std::string::npos) << f.path();
    EXPECT_EQ(run("xdg-mime query default x-scheme-handler/tallyvine"), "com.orvex.tallyvine.desktop\n");
  }
}

TEST(DeepLinkRegistration, LinkLoopIsReported) {
  XdgSandbox desktop;
  const fs::path list = desktop.root() / "config/mimeapps.list";
  fs::remove(list);
  fs::create_symlink(desktop.root() / "config/loop", list);
  fs::create_symlink(list, desktop.root() / "config/loop");
  auto r = register_for(desktop, "/opt/tallyvine/tallyvine");
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().message.find("mimeapps.list"), std::string::npos) << r.error().message;
  EXPECT_TRUE(fs::is_symlink(list));
}

TEST(DeepLinkRegistration, FailureIsReported) {
  XdgSandbox desktop;
  std::ofstream(desktop.root() / "not-a-folder") << "x";
  struct Case {
    const char* name;
    dl::XdgFolders folders;
  } cases[] = {
      {"data_folder_is_a_file", {desktop.root() / "not-a-folder", desktop.root() / "config"}},
      {"config_folder_is_a_file", {desktop.root() / "data", desktop.root() / "not-a-folder"}},
  };
  for (const auto& c : cases) {
    auto r = dl::register_schemes("/opt/tallyvine/tallyvine", identity, schemes, c.folders);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_NE(r.error().message.find("not-a-folder"), std::string::npos) << c.name << ": " << r.error().message;
  }
}

// The desktop's opener starts the registered program with the address as its
// one argument: here the "program" is the recording handler.
TEST(DeepLinkOpen, RegisteredProgramReceivesTheAddress) {
  XdgSandbox desktop;
  ASSERT_TRUE(register_for(desktop, desktop.root() / "recorder").has_value());
  ASSERT_EQ(std::system("xdg-open 'tallyvine://auth/callback#section'"), 0);
  EXPECT_EQ(desktop.runs(), (Runs{{"tallyvine://auth/callback#section"}}));
  desktop.clear_runs();
  auto r = tallyvine::integrations::external_url::open_external_url(" tallyvine://auth/callback?code=1&state=x ");
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(desktop.runs(), (Runs{{"tallyvine://auth/callback?code=1&state=x"}}));
}

}  // namespace
