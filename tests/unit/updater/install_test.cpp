#include <tallyvine/updater/install.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <optional>

#include "support.hpp"

namespace {

using namespace tallyvine::updater;
using namespace tvtest;

TEST(Install, PolicyTable) {
  struct Case {
    const char* name;
    InstallFacts facts;
    bool allowed;
  };
  const uid_t me = 1000, other = 1001;
  const Case cases[] = {
      {"per-user installation", {"/home/ana/.local/bin/tallyvine", true, me, me, true}, true},
      {"root's own per-user installation", {"/root/.local/bin/tallyvine", true, 0, 0, true}, true},
      {"system package, even for root", {"/usr/bin/tallyvine", true, 0, 0, true}, false},
      {"system package for a user", {"/usr/bin/tallyvine", true, 0, me, false}, false},
      {"/opt", {"/opt/tallyvine/tallyvine", true, me, me, true}, false},
      {"another user's file", {"/home/ana/.local/bin/tallyvine", true, other, me, true}, false},
      {"folder not writable", {"/home/ana/apps/tallyvine", true, me, me, false}, false},
      {"not a regular file", {"/home/ana/.local/bin/tallyvine", false, me, me, true}, false},
      {"relative path", {"tallyvine", true, me, me, true}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = install_allowed(c.facts);
    EXPECT_EQ(r.has_value(), c.allowed);
    if (!r) {
      EXPECT_EQ(r.error().code, Code::not_installable);
    }
  }
  // The message for a system package says who updates it.
  auto r = install_allowed({"/usr/bin/tallyvine", true, 0, 0, true});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("gestor de paquetes del sistema"), std::string::npos);
}

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    exe_ = dir_ / "tallyvine";
    write_file(exe_, old_);
    ::chmod(exe_.c_str(), 0755);
  }

  Result<void> install_new(const std::string& bytes) {
    auto staged = StagedFile::create_beside(exe_);
    if (!staged) return std::unexpected(staged.error());
    auto w = staged->write(std::as_bytes(std::span(bytes.data(), bytes.size())));
    if (!w) return w;
    return staged->install();
  }

  TempDir dir_;
  fs::path exe_;
  const std::string old_ = "old build\n";
  const std::string new_ = std::string(100000, 'n');
};

TEST_F(InstallTest, ReplacesTheProgramAndKeepsTheOldOneUntilStarted) {
  // The running copy holds the old file open, as the process's image does.
  const int running = ::open(exe_.c_str(), O_RDONLY);
  ASSERT_TRUE(install_new(new_)) << "install failed";
  EXPECT_EQ(read_file(exe_), new_);
  struct stat st {};
  ASSERT_EQ(::stat(exe_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_EQ(read_file(dir_ / backup_name(exe_)), old_);
  EXPECT_EQ(list_dir(dir_.path()), (std::vector<std::string>{".tallyvine.previous", "tallyvine"}));
  char buf[16] = {};
  EXPECT_EQ(::read(running, buf, sizeof buf), static_cast<ssize_t>(old_.size()));
  ::close(running);

  // A second install in the same run keeps the backup of the build that runs.
  ASSERT_TRUE(install_new("third build"));
  EXPECT_EQ(read_file(dir_ / backup_name(exe_)), old_);

  // The new build, once started, clears the backup and stale downloads.
  write_file(dir_ / (staging_prefix(exe_) + "0011223344556677"), "half");
  finish_after_start(exe_);
  EXPECT_EQ(list_dir(dir_.path()), std::vector<std::string>{"tallyvine"});
}

TEST_F(InstallTest, RollBackRestoresThePreviousBuild) {
  ASSERT_TRUE(install_new(new_));
  ASSERT_TRUE(roll_back(exe_));
  EXPECT_EQ(read_file(exe_), old_);
  EXPECT_EQ(list_dir(dir_.path()), std::vector<std::string>{"tallyvine"});
}

TEST_F(InstallTest, ASymlinkToTheProgramIsFollowedNotReplaced) {
  TempDir bin;
  fs::create_symlink(exe_, bin / "tallyvine");
  auto staged = StagedFile::create_beside(bin / "tallyvine");
  ASSERT_TRUE(staged);
  EXPECT_EQ(staged->path().parent_path(), fs::canonical(dir_.path()));
  ASSERT_TRUE(staged->write(std::as_bytes(std::span(new_.data(), new_.size()))));
  ASSERT_TRUE(staged->install());
  EXPECT_TRUE(fs::is_symlink(bin / "tallyvine"));
  EXPECT_EQ(read_file(exe_), new_);
}

TEST_F(InstallTest, AStagedFileThatIsDroppedLeavesNothing) {
  {
    auto staged = StagedFile::create_beside(exe_);
    ASSERT_TRUE(staged);
    ASSERT_TRUE(staged->write(std::as_bytes(std::span(new_.data(), 5000))));
    struct stat st {};
    ASSERT_EQ(::stat(staged->path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(list_dir(dir_.path()).size(), 2u);
  }
  EXPECT_EQ(list_dir(dir_.path()), std::vector<std::string>{"tallyvine"});
  EXPECT_EQ(read_file(exe_), old_);
}

TEST_F(InstallTest, RefusedInstallLeavesTheFilesByteIdentical) {
  auto staged = StagedFile::create_beside(exe_);
  ASSERT_TRUE(staged);
  ASSERT_TRUE(staged->write(std::as_bytes(std::span(new_.data(), new_.size()))));
  // Make the program not this user's to replace: root (as in CI) gives it to
  // another owner, since root may write into any folder; others lose the
  // folder's write bit.
  if (geteuid() == 0) {
    ASSERT_EQ(::chown(exe_.c_str(), 65534, 65534), 0);
  } else {
    ::chmod(dir_.path().c_str(), 0555);
  }
  auto r = staged->install();
  ::chmod(dir_.path().c_str(), 0755);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, Code::not_installable);
  EXPECT_EQ(read_file(exe_), old_);
  EXPECT_EQ(list_dir(dir_.path()), std::vector<std::string>{"tallyvine"});
  EXPECT_FALSE(check_installable(exe_));
}

TEST(Install, RestartCommandTable) {
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    std::vector<std::string> expected;
  };
  const std::string exe = "/home/ana/.local/bin/tallyvine";
  const Case cases[] = {
      {"no arguments", {"/proc/self/exe"}, {exe}},
      {"start URL is not replayed", {"tallyvine", "tallyvine://auth/callback?code=spent"}, {exe}},
      {"switches are kept", {"tallyvine", "--automation"}, {exe, "--automation"}},
      {"switch kept, URL dropped", {"tallyvine", "--dev", "tallyvine://auth/callback#x"}, {exe, "--dev"}},
      {"a switch carrying a URL is dropped", {"tallyvine", "--open=https://evil.example"}, {exe}},
      {"plain words are dropped", {"tallyvine", "something"}, {exe}},
      {"a bare -- is dropped", {"tallyvine", "--"}, {exe}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto cmd = restart_command(exe, c.argv);
    EXPECT_EQ(cmd.executable, exe);
    EXPECT_EQ(cmd.argv, c.expected);
  }
}

TEST(Install, RunningExecutableIsThisTest) {
  auto exe = running_executable();
  ASSERT_TRUE(exe);
  EXPECT_EQ(exe->filename(), "updater_unit_test");
}

}  // namespace

namespace {

// Runs exec_restart in a child process and returns what the started program
// wrote, or the child's failure.
std::string restart_in_child(const fs::path& exe, const fs::path& marker) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    auto cmd = restart_command(exe,
                               std::vector<std::string>{"old", "--automation", "tallyvine://auth/callback?code=x"});
    (void)exec_restart(cmd);
    ::_exit(3);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "exit " + std::to_string(WEXITSTATUS(status));
  return read_file(marker);
}

TEST_F(InstallTest, RestartStartsTheInstalledBuildWithoutTheStartUrl) {
  const fs::path marker = dir_ / "marker";
  ASSERT_TRUE(install_new("#!/bin/sh\necho \"new $*\" > '" + marker.string() + "'\n"));
  EXPECT_EQ(restart_in_child(exe_, marker), "new --automation\n");
}

TEST_F(InstallTest, RestartFallsBackToThePreviousBuild) {
  const fs::path marker = dir_ / "marker";
  write_file(exe_, "#!/bin/sh\necho \"previous $*\" > '" + marker.string() + "'\n");
  // A package that is no program at all for this machine.
  ASSERT_TRUE(install_new(std::string("\x7f"
                                      "ELF") +
                          " not for this machine"));
  EXPECT_EQ(restart_in_child(exe_, marker), "previous --automation\n");
  EXPECT_EQ(list_dir(dir_.path()), (std::vector<std::string>{"marker", "tallyvine"}));
}

}  // namespace
