// The shell's platform layer with real processes, a real display, D-Bus and
// sockets: run through tests/e2e/run.sh, which provides them. The probe is a
// small application on the shell (probe.cpp).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Passed to posix_spawn so that each probe inherits this test's environment: the display, session
// bus and XDG folders the runner provides.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// An empty result when the variable is unset makes SetUp fail with a hint.
std::string probe() {
  const char* p = std::getenv("TALLYVINE_BINARY");
  return p ? p : "";
}

// Binding to port 0 lets the kernel pick an unused loopback port, which getsockname then reads
// back. The socket is closed again, so the port is free but not held when the probe later binds
// it.
int free_port() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

// Waits for a condition with a generous limit; the limit only stops a hung test.
bool eventually(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // One last check after the deadline, so a condition that became true during the final sleep
  // still counts.
  return condition();
}

// A missing file reads as an empty string, so searches in it simply find nothing.
std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A raw HTTP exchange on 127.0.0.1:port; returns the whole answer.
std::string http(int port, const std::string& request) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A failed connection returns an empty answer, which then fails every status check instead of
  // aborting the test.
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(s);
    return {};
  }
  (void)!write(s, request.data(), request.size());
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(s, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(s);
  return out;
}

std::string get(int port, const std::string& method, const std::string& path, const std::string& host) {
  // The Host header is a parameter so that tests can send a wrong host or one without a port.
  return http(port, method + " " + path + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
}

// pid is -1 whenever no child is held, either before start or after wait() or stop() has reaped
// it.
struct Process {
  pid_t pid = -1;
  fs::path err;

  static Process start(const std::vector<std::string>& args, const fs::path& err, const fs::path& cwd = {}) {
    Process p;
    p.err = err;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard error goes to err, truncated first, so each file holds one run's
    // messages for the failure output.
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Setting the working folder lets a second launch start from a folder other than the test's
    // own.
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::vector<char*> argv;
    argv.reserve(args.size());
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // posix_spawn does not search PATH, so args[0] must be a path to the program.
    posix_spawn(&p.pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return p;
  }

  // The exit status once the process ended on its own, or -1 after the limit.
  int wait() {
    int status = 0;
    // Polls with WNOHANG so that a hung probe ends the wait after eventually's limit instead of
    // blocking forever.
    bool ended = eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; });
    if (!ended) return -1;
    pid = -1;
    // A signal death maps to 128 + signal number; for example SIGTERM (15) gives 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  void stop() {
    // Does nothing for a child that wait() already reaped; otherwise it sends SIGTERM and blocks
    // until the child is gone.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
};

class ShellProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(probe().empty()) << "TALLYVINE_BINARY must name shell_probe (run through tests/e2e/run.sh)";
    // Naming the folder after the process id and the test name keeps runs and tests from sharing a
    // record file.
    dir = fs::temp_directory_path() / ("shell-it-" + std::to_string(getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    record = dir / "record.jsonl";
    port = free_port();
  }
  void TearDown() override {
    first.stop();
    fs::remove_all(dir);
  }

  std::vector<std::string> args(std::vector<std::string> extra = {}) {
    // The identifier carries this test's port, so each test's probe has its own identifier. The
    // scheme test rebuilds the same string to find the desktop entry.
    std::vector<std::string> a = {probe(),
                                  "--port",
                                  std::to_string(port),
                                  "--record",
                                  record.string(),
                                  "--id",
                                  "com.orvex.tallyvine.probe" + std::to_string(port)};
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
  }

  bool recorded(const std::string& text) {
    // Re-reads the whole record on each poll and matches a plain substring, so the JSON text must
    // match byte for byte.
    return eventually([&] { return read_file(record).find(text) != std::string::npos; });
  }

  void start_first(std::vector<std::string> extra = {}) {
    first = Process::start(args(std::move(extra)), dir / "first.err");
    // A probe that never finishes setup fails the test here, with its standard error shown.
    ASSERT_TRUE(recorded(R"({"setup":"done"})")) << read_file(dir / "first.err");
  }

  std::string window_id() {
    std::string id;
    eventually([&] {
      // Only the first matching window id is read, and the poll repeats until xdotool finds a
      // visible window titled exactly "Tallyvine".
      FILE* p = popen("xdotool search --onlyvisible --name '^Tallyvine$' 2>/dev/null", "r");
      char buf[64] = {};
      id.clear();
      if (p && fgets(buf, sizeof buf, p)) id = buf;
      if (p) pclose(p);
      while (!id.empty() && (id.back() == '\n')) id.pop_back();
      return !id.empty();
    });
    return id;
  }

  fs::path dir, record;
  int port = 0;
  Process first;
};

TEST_F(ShellProbe, SecondLaunchHandsItsArgumentsAndFolderToTheFirst) {
  start_first();
  const fs::path elsewhere = dir / "elsewhere";
  fs::create_directories(elsewhere);
  Process second = Process::start(args({"tallyvine://auth/callback?code=1&state=2", "--flag"}), dir / "second.err",
                                  elsewhere);
  EXPECT_EQ(second.wait(), 0) << read_file(dir / "second.err");
  EXPECT_TRUE(recorded(R"("tallyvine://auth/callback?code=1&state=2","--flag"])"));
  EXPECT_TRUE(recorded("\"cwd\":\"" + elsewhere.string() + "\""));
  // Only one setup ran: the second copy never built a window.
  std::string text = read_file(record);
  // A URL followed by a further argument is no start URL, so the deep-link
  // facility kept it from its listeners (which would have run before the
  // callback recorded the launch).
  EXPECT_EQ(text.find(R"({"deep_link")"), std::string::npos) << text;
  // find equals rfind only when "setup" occurs at most once, meaning one window was set up.
  EXPECT_EQ(text.find("\"setup\""), text.rfind("\"setup\""));
}

TEST_F(ShellProbe, DeepLinkListenersHearASecondLaunchBeforeTheCallback) {
  start_first();
  Process second = Process::start(args({"tallyvine://auth/callback#section"}), dir / "second.err");
  EXPECT_EQ(second.wait(), 0) << read_file(dir / "second.err");
  ASSERT_TRUE(recorded(R"("second_launch")"));
  const std::string text = read_file(record);
  const auto heard = text.find(R"({"deep_link":"tallyvine://auth/callback#section"})");
  ASSERT_NE(heard, std::string::npos) << text;
  // The record is appended in the order things happen, so a smaller offset means the deep link was
  // heard first.
  EXPECT_LT(heard, text.find(R"("second_launch")")) << text;
}

TEST_F(ShellProbe, StartUpDeepLinkReachesTheHandlerAndTheSchemeIsRegistered) {
  start_first({"tallyvine://auth/callback#access_token=x"});
  EXPECT_TRUE(recorded(R"({"deep_link":"tallyvine://auth/callback#access_token=x"})"));
  const char* data_home = std::getenv("XDG_DATA_HOME");
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  // Both folders come from the runner; without them the scheme registration cannot be located.
  ASSERT_TRUE(data_home && config_home);
  const std::string id = "com.orvex.tallyvine.probe" + std::to_string(port);
  const std::string entry = read_file(fs::path(data_home) / "applications" / (id + ".desktop"));
  EXPECT_NE(entry.find("MimeType=x-scheme-handler/tallyvine;"), std::string::npos) << entry;
  // The " %u" placeholder is where the launcher passes the URL to the program.
  EXPECT_NE(entry.find(" %u"), std::string::npos) << entry;
  const std::string list = read_file(fs::path(config_home) / "mimeapps.list");
  EXPECT_NE(list.find("x-scheme-handler/tallyvine=" + id + ".desktop"), std::string::npos) << list;
}

TEST_F(ShellProbe, AcceleratorsReachTheMenuListenerWhileThePageHasFocus) {
  start_first();
  const std::string win = window_id();
  ASSERT_FALSE(win.empty());
  struct Case {
    const char* keys;
    const char* id;
  } cases[] = {
      {"ctrl+2", "menu_go_pos"},
      {"ctrl+shift+m", "menu_toggle_window"},
      {"ctrl+comma", "menu_open_settings"},
  };
  for (const auto& c : cases) {
    // --sync waits until the window is active, so each key press reaches the page instead of
    // another window.
    const std::string cmd = "xdotool windowactivate --sync " + win + " key " + c.keys;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    EXPECT_TRUE(recorded(std::string(R"({"menu":")") + c.id + "\"}")) << c.keys;
  }
  const std::string quit = "xdotool windowactivate --sync " + win + " key ctrl+q";
  ASSERT_EQ(std::system(quit.c_str()), 0);
  // The quit accelerator leads to app.exit(0), so the probe must end on its own with status 0.
  EXPECT_EQ(first.wait(), 0);
}

TEST_F(ShellProbe, WindowEventsReachTheListener) {
  start_first();
  const std::string win = window_id();
  ASSERT_FALSE(win.empty());
  // The recorded size must match the requested 900 by 700 exactly.
  ASSERT_EQ(std::system(("xdotool windowsize " + win + " 900 700").c_str()), 0);
  EXPECT_TRUE(recorded(R"({"window_event":"resized","width":900,"height":700})")) << read_file(record);
  ASSERT_EQ(std::system(("xdotool windowmove " + win + " 40 50").c_str()), 0);
  EXPECT_TRUE(recorded(R"({"window_event":"moved"})")) << read_file(record);
  // The window manager's close (Alt+F4 in openbox) asks the window to close;
  // the listener hears it, and the process ends with the window.
  ASSERT_EQ(std::system(("xdotool windowactivate --sync " + win + " key alt+F4").c_str()), 0);
  EXPECT_TRUE(recorded(R"({"window_event":"close_requested"})")) << read_file(record);
  // Closing the only window ends the process with status 0.
  EXPECT_EQ(first.wait(), 0);
}

TEST_F(ShellProbe, LocalOriginServesTheBundle) {
  start_first();
  const std::string host = "127.0.0.1:" + std::to_string(port);
  struct Case {
    const char* name;
    std::string method, path, host;
    std::string expect_status;
    std::string expect_text;
  } cases[] = {
      {"page", "GET", "/desktop-start", host, "HTTP/1.1 200", "probe page"},
      {"page has its policy", "GET", "/desktop-start/", host, "HTTP/1.1 200", "Content-Security-Policy: default-src"},
      {"payload as plain text", "GET", "/desktop-start/index.txt", host, "HTTP/1.1 200", "Content-Type: text/plain"},
      {"query ignored", "GET", "/desktop-start/index.txt?x=1", host, "HTTP/1.1 200", "payload"},
      {"head", "HEAD", "/desktop-start", host, "HTTP/1.1 200", "Content-Length: 52"},
      {"no asset", "GET", "/", host, "HTTP/1.1 500", "asset not found: index.html"},
      {"escapes are decoded", "GET", "/desktop-start/index%2Etxt", host, "HTTP/1.1 200", "payload"},
      {"escapes are decoded once", "GET", "/desktop%252Dstart/index.txt", host, "HTTP/1.1 500",
       "asset not found: desktop%2Dstart/index.txt"},
      {"post", "POST", "/desktop-start", host, "HTTP/1.1 405", "Allow: GET, HEAD"},
      {"delete", "DELETE", "/desktop-start", host, "HTTP/1.1 405", "method not allowed"},
      {"foreign host", "GET", "/desktop-start", "attacker.example", "HTTP/1.1 421", "wrong host"},
      {"host without port", "GET", "/desktop-start", "127.0.0.1", "HTTP/1.1 421", "wrong host"},
  };
  for (const auto& c : cases) {
    const std::string answer = get(port, c.method, c.path, c.host);
    // rfind at position 0 is a prefix test: the answer must begin with the expected status line.
    EXPECT_EQ(answer.rfind(c.expect_status, 0), 0u) << c.name << ":\n" << answer;
    EXPECT_NE(answer.find(c.expect_text), std::string::npos) << c.name << ":\n" << answer;
  }
  const std::string head = get(port, "HEAD", "/desktop-start", host);
  EXPECT_EQ(head.find("probe page"), std::string::npos) << "HEAD answered with a body";
}

TEST_F(ShellProbe, NoMainWindowIsFatal) {
  // With the label "other", no window is labelled "main", and the probe must fail before running.
  Process p = Process::start(args({"--label", "other"}), dir / "err");
  EXPECT_NE(p.wait(), 0);
  EXPECT_NE(read_file(dir / "err").find("the main window must exist"), std::string::npos) << read_file(dir / "err");
}

TEST_F(ShellProbe, PortTakenIsFatal) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  // SO_REUSEADDR lets this socket take the port that free_port just released. Holding it open and
  // listening makes the probe's own bind fail.
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(s, 1), 0);
  Process p = Process::start(args(), dir / "err");
  EXPECT_NE(p.wait(), 0);
  close(s);
  EXPECT_NE(read_file(dir / "err").find("cannot serve the local app origin on 127.0.0.1:" + std::to_string(port)),
            std::string::npos)
      << read_file(dir / "err");
  // The port failure must happen before setup, so no window is set up and nothing is recorded.
  EXPECT_EQ(read_file(record).find("setup"), std::string::npos) << "a window was set up";
}

}  // namespace
