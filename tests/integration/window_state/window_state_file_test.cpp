// Placement persistence against real files: the path rule, restore and save
// through the listener, a read-only file, a deleted folder, and crash safety of
// the rewrite when the writing process is killed at random moments.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include "temp_dir.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "fake_window.hpp"
#include "tallyvine/window_state/window_state.hpp"

// Passed to posix_spawn so the writer child runs with this process's environment.
extern char** environ;

namespace fs = std::filesystem;
namespace ws = tallyvine::window_state;
using ws::testing::FakeWindow;
using Kind = tallyvine::shell::WindowEvent::Kind;

namespace {

// Fixes the name prefix given to the shared temporary-directory helper for every test here.
class TempDir : public tallyvine::testing::TempDir {
 public:
  TempDir() : tallyvine::testing::TempDir("tv-window-state") {}
};

// Reads the whole file as raw bytes; a missing or unreadable file gives an empty string rather
// than an exception.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Creates the parent folders first so tests can target nested paths, and writes in binary so bytes
// such as the non-UTF-8 case reach the file unchanged.
void write(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Saves a variable's value, or its absence, and puts it back at scope end so the path test does
// not leak HOME or XDG_STATE_HOME into later tests. name_ is kept as a pointer, so the name must
// outlive the guard; string literals do.
class EnvGuard {
 public:
  explicit EnvGuard(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) old_ = v;
  }
  ~EnvGuard() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// An absolute XDG_STATE_HOME is used as the base; unset, relative or empty all fall back to
// HOME/.local/state, with the same app folder and file name in every case.
TEST(WindowStatePath, FollowsXdgStateHome) {
  EnvGuard a("XDG_STATE_HOME"), b("HOME");
  ::setenv("HOME", "/home/someone", 1);
  ::setenv("XDG_STATE_HOME", "/tmp/state", 1);
  EXPECT_EQ(ws::default_file_path(), fs::path("/tmp/state/com.orvex.tallyvine/window-state.json"));
  ::unsetenv("XDG_STATE_HOME");
  EXPECT_EQ(ws::default_file_path(), fs::path("/home/someone/.local/state/com.orvex.tallyvine/window-state.json"));
  ::setenv("XDG_STATE_HOME", "relative/state", 1);
  EXPECT_EQ(ws::default_file_path(), fs::path("/home/someone/.local/state/com.orvex.tallyvine/window-state.json"));
  ::setenv("XDG_STATE_HOME", "", 1);
  EXPECT_EQ(ws::default_file_path(), fs::path("/home/someone/.local/state/com.orvex.tallyvine/window-state.json"));
}

// calls lists the setter calls restore must make; an empty list means the window is left
// untouched.
struct RestoreCase {
  const char* name;
  std::string file;  // empty: no file at all
  std::vector<std::string> calls;
};

// Size and position always come before maximize. A 500x0 record is raised to 768x600, a far-off
// position is applied unchanged and extra keys are ignored. A missing maximized key, a fractional
// width, non-UTF-8 bytes or no file at all reject the record whole, so no setter runs.
TEST(WindowStateRestore, AppliesSizePositionThenMaximize) {
  const RestoreCase cases[] = {
      {"small_size_raised",
       R"({"width":500,"height":0,"x":3,"y":4,"maximized":false})",
       {"size 768x600", "position 3,4"}},
      {"full_hd_unchanged",
       R"({"width":1920,"height":1080,"x":0,"y":0,"maximized":false})",
       {"size 1920x1080", "position 0,0"}},
      {"maximized_last",
       R"({"width":1000,"height":700,"x":5,"y":6,"maximized":true})",
       {"size 1000x700", "position 5,6", "maximize"}},
      {"far_position_as_stored",
       R"({"width":1000,"height":700,"x":-30000,"y":6,"maximized":false})",
       {"size 1000x700", "position -30000,6"}},
      {"extra_key",
       R"({"width":1000,"height":700,"x":5,"y":6,"maximized":false,"zoom":1.5})",
       {"size 1000x700", "position 5,6"}},
      {"maximized_missing", R"({"width":1000,"height":700,"x":5,"y":6})", {}},
      {"width_fraction", R"({"width":1280.0,"height":700,"x":5,"y":6,"maximized":false})", {}},
      {"not_utf8", "\xFF\xFE[1000,700,5,6,false]", {}},
      {"no_file", "", {}},
  };
  // A fresh directory per case keeps one case's file from being read by the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::path file = dir.path() / "com.orvex.tallyvine" / "window-state.json";
    // An empty file string means the "no_file" case, so nothing is written.
    if (!c.file.empty()) write(file, c.file);
    FakeWindow w;
    ws::restore(w, file);
    EXPECT_EQ(w.calls, c.calls);
  }
}

// A failed setter does not stop the later steps. The record here is a plain array, which restore
// also accepts.
TEST(WindowStateRestore, FailingStepsAreSkipped) {
  TempDir dir;
  fs::path file = dir.path() / "window-state.json";
  write(file, "[1000,700,5,6,true]");
  FakeWindow w;
  w.fail_size = w.fail_position = w.fail_maximize = true;
  ws::restore(w, file);
  EXPECT_EQ(w.calls, (std::vector<std::string>{"size 1000x700", "position 5,6", "maximize"}));
}

TEST(WindowStateRestore, NoPathDoesNothing) {
  FakeWindow w;
  ws::restore(w, std::nullopt);
  EXPECT_TRUE(w.calls.empty());
}

// The target sits under folders a and b that do not exist yet, so each save must create them. The
// expected text pins key order, compact formatting and the negative x.
TEST(WindowStateListener, SavesOnResizeMoveAndClose) {
  struct Case {
    const char* name;
    Kind event;
    bool saves;
  } cases[] = {
      {"resized", Kind::resized, true},
      {"moved", Kind::moved, true},
      {"close_requested", Kind::close_requested, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::path file = dir.path() / "a" / "b" / "window-state.json";
    FakeWindow w;
    w.size = ws::Size{1500, 900};
    w.position = ws::Position{-7, 33};
    w.maximized = true;
    ws::on_window_event(w, c.event, file);
    if (c.saves) {
      EXPECT_EQ(read(file), R"({"width":1500,"height":900,"x":-7,"y":33,"maximized":true})");
    } else {
      EXPECT_FALSE(fs::exists(file));
    }
  }
}

// Each query is broken in turn on the same file; since nothing gets written until the last step,
// every EXPECT_FALSE checks that one query alone.
TEST(WindowStateListener, FailedQueries) {
  TempDir dir;
  fs::path file = dir.path() / "window-state.json";
  FakeWindow w;
  w.size.reset();
  ws::on_window_event(w, Kind::moved, file);
  EXPECT_FALSE(fs::exists(file)) << "a failed size query saves nothing";
  w.size = ws::Size{0, 650};
  ws::on_window_event(w, Kind::moved, file);
  EXPECT_FALSE(fs::exists(file)) << "an empty size counts as a failed query";
  w.size = ws::Size{900, 650};
  w.position.reset();
  ws::on_window_event(w, Kind::moved, file);
  EXPECT_FALSE(fs::exists(file)) << "a failed position query saves nothing";
  w.position = ws::Position{1, 2};
  w.maximized.reset();
  ws::on_window_event(w, Kind::moved, file);
  // An unknown maximized state is saved as false rather than blocking the save.
  EXPECT_EQ(read(file), R"({"width":900,"height":650,"x":1,"y":2,"maximized":false})");
  ws::on_window_event(w, Kind::moved, std::nullopt);  // no path: nothing to do, no crash
}

// The first save creates the folder; once it is removed, each later save must create it again.
TEST(WindowStateListener, DeletedFolderIsRecreatedAndLastMoveWins) {
  TempDir dir;
  fs::path folder = dir.path() / "state" / "com.orvex.tallyvine";
  fs::path file = folder / "window-state.json";
  FakeWindow w;
  ws::on_window_event(w, Kind::moved, file);
  // Removes both folder levels, not just the file.
  fs::remove_all(dir.path() / "state");
  for (int x = 0; x < 50; ++x) {
    w.position = ws::Position{x, 2 * x};
    ws::on_window_event(w, Kind::moved, file);
  }
  // Only the last of the 50 moves survives, 49 and 2*49 = 98. No window-state.json.tmp sibling is
  // left, and the folder holds exactly one entry.
  EXPECT_EQ(read(file), R"({"width":1280,"height":800,"x":49,"y":98,"maximized":false})");
  EXPECT_FALSE(fs::exists(folder / "window-state.json.tmp"));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST(WindowStateListener, ReadOnlyFileFailsSilentlyAndKeepsOldContent) {
  TempDir dir;
  fs::path file = dir.path() / "window-state.json";
  const std::string old = R"({"width":1000,"height":700,"x":5,"y":6,"maximized":false})";
  write(file, old);
  // Drops owner write so the rewrite has to fail.
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  FakeWindow w;
  ws::on_window_event(w, Kind::moved, file);
  // The failed save raises nothing and leaves the old bytes, so the next start restores them.
  EXPECT_EQ(read(file), old);
  FakeWindow next_start;
  ws::restore(next_start, file);
  EXPECT_EQ(next_start.calls, (std::vector<std::string>{"size 1000x700", "position 5,6"}));
}

// A regular file stands where the folder should be, so no folder can be created; the save must
// give up quietly and leave that file as it was.
TEST(WindowStateListener, UnwritableFolderFailsSilently) {
  TempDir dir;
  fs::path blocker = dir.path() / "not-a-folder";
  write(blocker, "x");
  FakeWindow w;
  ws::on_window_event(w, Kind::moved, blocker / "window-state.json");
  EXPECT_EQ(read(blocker), "x");
}

// The replaced file was owner read and write only; the rewrite must keep that mode.
TEST(WindowStateListener, KeepsTheModeOfTheReplacedFile) {
  TempDir dir;
  fs::path file = dir.path() / "window-state.json";
  write(file, "[1000,700,5,6,false]");
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  FakeWindow w;
  ws::on_window_event(w, Kind::resized, file);
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// Crash safety: a child process rewrites the file in a tight loop and is
// killed with SIGKILL at a random moment. Whatever the moment, the file must
// parse and hold one of the records the writer writes (the one before or the
// one being written). The count of kills is printed for the record.
TEST(WindowStateCrashSafety, KilledWriterNeverLeavesATornFile) {
  TempDir dir;
  fs::path file = dir.path() / "com.orvex.tallyvine" / "window-state.json";
  // TV_WINDOW_STATE_KILLS overrides the default 500 kills; a value atoi reads as 0 skips the loop.
  const char* count_env = std::getenv("TV_WINDOW_STATE_KILLS");
  const int kills = count_env ? std::atoi(count_env) : 500;
  // A fixed seed repeats the same delays on each run.
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> delay_us(0, 3000);
  int parsed = 0;
  for (int k = 0; k < kills; ++k) {
    std::string file_arg = file.string();
    // The marker is removed before each spawn so a marker left by the previous child cannot count
    // as this one being ready.
    std::string ready = (dir.path() / "ready").string();
    fs::remove(ready);
    // The writer takes exactly the file and the marker after its own path; any other count makes
    // it exit at once.
    char* argv[] = {const_cast<char*>(TV_WINDOW_STATE_WRITER), file_arg.data(), ready.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, TV_WINDOW_STATE_WRITER, nullptr, nullptr, argv, environ), 0);
    // Wait until the writer has written at least once, so every kill lands
    // inside the rewrite loop; then let it run a random while.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls every 200 µs for up to 30 seconds.
    while (!fs::exists(ready) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    ASSERT_TRUE(fs::exists(ready)) << "the writer never started";
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A torn or mixed write must show up as a record that fails to load or breaks the pattern
    // below.
    auto state = ws::load(file);
    ASSERT_TRUE(state.has_value()) << "torn file after kill " << k << ": '" << read(file) << "'";
    // Every record the writer writes has height = width - 100 and y = -x.
    EXPECT_EQ(state->height + 100, state->width);
    EXPECT_EQ(state->y, -state->x);
    ++parsed;
  }
  // An ASSERT failure ends the test before this line; parsed counts loads that succeeded, even
  // when a pattern check failed.
  std::printf("window-state crash safety: %d kills, %d files parsed as a whole record\n", kills, parsed);
}

}  // namespace
