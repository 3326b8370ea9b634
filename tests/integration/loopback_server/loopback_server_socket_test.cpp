// The callback server over real sockets on 127.0.0.1: the accept and reject
// table with exact answers, navigation handed to the user-interface thread,
// idle connections that must not stall a real callback, a port held by another
// process, oversized requests, and random request bytes.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "tallyvine/integrations/loopback_server.hpp"
#include "tallyvine/integrations/testing/fake_host.hpp"

namespace ls = tallyvine::integrations::loopback_server;
using tallyvine::integrations::testing::FakeHost;
using Log = std::vector<std::string>;
using namespace std::chrono_literals;

namespace {

int connect_to(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Everything the server sends until it closes its side; gives up after a
// generous time so a hung server fails the test instead of hanging it.
std::string read_to_end(int fd, std::chrono::seconds limit = 30s) {
  std::string out;
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

std::string exchange(std::uint16_t port, std::string_view request, bool close_write = false) {
  int fd = connect_to(port);
  if (fd < 0) return "<connect failed>";
  send_all(fd, request);
  if (close_write) ::shutdown(fd, SHUT_WR);
  std::string answer = read_to_end(fd);
  ::close(fd);
  return answer;
}

// A server on a free port, served by its own thread until the test ends.
class RunningServer {
 public:
  explicit RunningServer(FakeHost& host, ls::Options options = {}) {
    options.port = 0;
    server_ = ls::Server::listen(host, options);
    if (server_) thread_ = std::thread([this] { server_->run(); });
  }
  ~RunningServer() {
    if (server_) {
      server_->stop();
      thread_.join();
    }
  }
  bool ok() const { return server_ != nullptr; }
  std::uint16_t port() const { return server_->port(); }

 private:
  std::unique_ptr<ls::Server> server_;
  std::thread thread_;
};

Log navigation(const std::string& target) { return {"show", "focus", "load http://127.0.0.1:17600" + target}; }

// A host whose app started an OAuth registration that returns here with `state`.
void sign_in_pending(FakeHost& host, std::string state = "x") {
  host.pending_state = std::move(state);
  host.pending_via = tallyvine::shell::SignInReturn::loopback;
}

TEST(LoopbackSockets, AcceptAndRejectTable) {
  struct Case {
    const char* name;
    std::string request;
    std::optional<std::string> target;  // nullopt: rejected
    bool close_write = false;
  } cases[] = {
      {"query", "GET /auth/callback?code=abc&state=x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
       "/auth/callback?code=abc&state=x"},
      {"state_alone", "GET /auth/callback?state=x HTTP/1.1\r\n\r\n", "/auth/callback?state=x"},
      {"bare_line_feed", "GET /auth/callback?state=x&code=1 HTTP/1.1\nHost: x\n\n", "/auth/callback?state=x&code=1"},
      {"crlf", "GET /auth/callback?code=1&state=x HTTP/1.1\r\nHost: x\r\n\r\n", "/auth/callback?code=1&state=x"},
      {"callbackx", "GET /auth/callbackx HTTP/1.1\r\n\r\n", std::nullopt},
      {"trailing_slash", "GET /auth/callback/ HTTP/1.1\r\n\r\n", std::nullopt},
      {"fragment", "GET /auth/callback#x HTTP/1.1\r\n\r\n", std::nullopt},
      {"lower_case_get", "get /auth/callback HTTP/1.1\r\n\r\n", std::nullopt},
      {"post", "POST /auth/callback?code=1 HTTP/1.1\r\nContent-Length: 0\r\n\r\n", std::nullopt},
      {"empty_request", "", std::nullopt, true},
  };
  FakeHost host;
  RunningServer server(host);
  ASSERT_TRUE(server.ok());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sign_in_pending(host);
    std::string answer = exchange(server.port(), c.request, c.close_write);
    if (c.target) {
      EXPECT_EQ(answer, ls::success_response);
      ASSERT_TRUE(host.wait_for_post(30s));
      EXPECT_EQ(host.run_posted(), 1);
      EXPECT_EQ(host.log, navigation(*c.target));
    } else {
      EXPECT_EQ(answer, ls::rejection_response);
      EXPECT_EQ(host.run_posted(), 0);
      EXPECT_TRUE(host.log.empty());
    }
    host.log.clear();
  }
}

// What any web page in the user's browser can make the browser request, with
// an <img> or a tab of its own, while the user signs in (or not): the browser
// gets the plain page, and the window is not shown, focused or taken off what
// it shows; the pending state survives for the user's real return.
TEST(LoopbackSockets, ForgedReturnsFromABrowserPageLeaveTheWindowAlone) {
  struct Case {
    const char* name;
    bool pending;
    const char* request;
  } cases[] = {
      {"forced_navigation_with_an_error", false, "GET /auth/callback?error=x HTTP/1.1\r\n\r\n"},
      {"forced_navigation_while_signing_in", true, "GET /auth/callback?error=x HTTP/1.1\r\n\r\n"},
      {"forged_code_while_signing_in", true, "GET /auth/callback?code=evil HTTP/1.1\r\n\r\n"},
      {"forged_token_hash_while_signing_in", true, "GET /auth/callback?token_hash=h&type=magiclink HTTP/1.1\r\n\r\n"},
      {"guessed_state", true, "GET /auth/callback?state=y&code=evil HTTP/1.1\r\n\r\n"},
      {"bare_address", true, "GET /auth/callback HTTP/1.1\r\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    if (c.pending) sign_in_pending(host);
    host.visible = false;
    RunningServer server(host);
    ASSERT_TRUE(server.ok());
    EXPECT_EQ(exchange(server.port(), c.request), ls::success_response);
    ASSERT_TRUE(host.wait_for_post(30s));
    host.run_posted();
    EXPECT_TRUE(host.log.empty());
    EXPECT_EQ(host.visible, false);
    if (c.pending) {
      EXPECT_EQ(host.pending_state, "x");
    }
  }
}

TEST(LoopbackSockets, AReturnIsActedOnOnce) {
  FakeHost host;
  sign_in_pending(host);
  RunningServer server(host);
  ASSERT_TRUE(server.ok());
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(exchange(server.port(), "GET /auth/callback?state=x&code=1 HTTP/1.1\r\n\r\n"), ls::success_response);
    ASSERT_TRUE(host.wait_for_post(30s));
    host.run_posted();
  }
  EXPECT_EQ(host.log, navigation("/auth/callback?state=x&code=1"));
}

TEST(LoopbackSockets, HiddenWindowIsShownOnCallback) {
  FakeHost host;
  sign_in_pending(host);
  host.visible = false;
  RunningServer server(host);
  ASSERT_TRUE(server.ok());
  EXPECT_EQ(exchange(server.port(), "GET /auth/callback?state=x&code=1 HTTP/1.1\r\n\r\n"), ls::success_response);
  ASSERT_TRUE(host.wait_for_post(30s));
  host.run_posted();
  EXPECT_EQ(host.visible, true);
}

TEST(LoopbackSockets, NoMainWindowStillAnswersSuccess) {
  FakeHost host;
  sign_in_pending(host);
  host.main_window = false;
  RunningServer server(host);
  ASSERT_TRUE(server.ok());
  EXPECT_EQ(exchange(server.port(), "GET /auth/callback?state=x&code=1 HTTP/1.1\r\n\r\n"), ls::success_response);
  ASSERT_TRUE(host.wait_for_post(30s));
  host.run_posted();
  EXPECT_TRUE(host.log.empty());
}

TEST(LoopbackSockets, IdleConnectionsDoNotStallACallback) {
  FakeHost host;
  ls::Options options;
  options.read_deadline = 10min;  // far longer than the test may take: only concurrency can serve the callback
  sign_in_pending(host);
  RunningServer server(host, options);
  ASSERT_TRUE(server.ok());
  std::vector<int> idle;
  for (int i = 0; i < 50; ++i) {
    int fd = connect_to(server.port());
    ASSERT_GE(fd, 0);
    idle.push_back(fd);
  }
  EXPECT_EQ(exchange(server.port(), "GET /auth/callback?code=late&state=x HTTP/1.1\r\n\r\n"), ls::success_response);
  ASSERT_TRUE(host.wait_for_post(30s));
  host.run_posted();
  EXPECT_EQ(host.log, navigation("/auth/callback?code=late&state=x"));
  // The idle ones are still open and unanswered.
  for (int fd : idle) {
    pollfd p{fd, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 0);
    ::close(fd);
  }
}

TEST(LoopbackSockets, IdleConnectionIsAnsweredAsEmptyAfterItsDeadline) {
  FakeHost host;
  ls::Options options;
  options.read_deadline = 200ms;
  RunningServer server(host, options);
  ASSERT_TRUE(server.ok());
  int fd = connect_to(server.port());
  ASSERT_GE(fd, 0);
  EXPECT_EQ(read_to_end(fd), ls::rejection_response);
  ::close(fd);
  EXPECT_EQ(host.run_posted(), 0);
}

// A request far over one read (large cookies): the first 4096 bytes decide,
// the rest is never interpreted, and the client still gets the whole answer.
TEST(LoopbackSockets, OversizedRequestIsJudgedByItsFirstRead) {
  FakeHost host;
  sign_in_pending(host);
  RunningServer server(host);
  ASSERT_TRUE(server.ok());
  std::string request = "GET /auth/callback?code=big&state=x HTTP/1.1\r\nCookie: " +
                        std::string(std::size_t{64} * 1024, 'c') + "\r\n\r\n";
  int fd = connect_to(server.port());
  ASSERT_GE(fd, 0);
  std::thread sender([&] { send_all(fd, request); });
  std::string answer = read_to_end(fd);
  sender.join();
  ::close(fd);
  EXPECT_EQ(answer, ls::success_response);
  ASSERT_TRUE(host.wait_for_post(30s));
  host.run_posted();
  EXPECT_EQ(host.log, navigation("/auth/callback?code=big&state=x"));
}

TEST(LoopbackSockets, ManyClientsAtOnce) {
  FakeHost host;
  RunningServer server(host);
  ASSERT_TRUE(server.ok());
  std::vector<std::thread> clients;
  std::vector<std::string> answers(40);
  clients.reserve(40);
  for (int i = 0; i < 40; ++i)
    clients.emplace_back([&, i] {
      answers[i] = exchange(server.port(), i % 2 ? "GET /auth/callback?n=" + std::to_string(i) + " HTTP/1.1\r\n\r\n"
                                                 : "GET /other HTTP/1.1\r\n\r\n");
    });
  for (auto& t : clients) t.join();
  for (int i = 0; i < 40; ++i) EXPECT_EQ(answers[i], i % 2 ? ls::success_response : ls::rejection_response) << i;
  int navigations = 0;
  while (navigations < 20 && host.wait_for_post(30s)) navigations += host.run_posted();
  EXPECT_EQ(navigations, 20);
}

// With the process out of descriptors, accept fails while clients wait in the
// backlog; once descriptors are free again the waiting callback is served.
TEST(LoopbackSockets, RecoversWhenDescriptorsRunOut) {
  FakeHost host;
  ls::Options options;
  options.read_deadline = 10min;
  sign_in_pending(host);
  RunningServer server(host, options);
  ASSERT_TRUE(server.ok());
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  // Fill the descriptor table up to a low limit with idle connections (each
  // takes one descriptor here and one in the server).
  std::vector<int> held;
  rlimit low = old;
  low.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  while (true) {
    int fd = connect_to(server.port());
    if (fd < 0) break;
    held.push_back(fd);
    if (held.size() > 200) break;
  }
  // Release ours one at a time until the client below gets a descriptor (the
  // server may take some of the freed ones for connections in its backlog).
  int client = -1;
  while (client < 0 && !held.empty()) {
    ::close(held.back());
    held.pop_back();
    client = connect_to(server.port());
  }
  ASSERT_GE(client, 0);
  send_all(client, "GET /auth/callback?code=after&state=x HTTP/1.1\r\n\r\n");
  // Now free everything: the server must get going again on its own.
  for (int fd : held) ::close(fd);
  held.clear();
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &old), 0);
  EXPECT_EQ(read_to_end(client), ls::success_response);
  ::close(client);
  ASSERT_TRUE(host.wait_for_post(30s));
  host.run_posted();
  EXPECT_EQ(host.log, navigation("/auth/callback?code=after&state=x"));
}

TEST(LoopbackSockets, PortHeldByAnotherProcess) {
  // Find a free port, then have a child process hold it.
  std::uint16_t port = 0;
  {
    FakeHost probe_host;
    auto probe = ls::Server::listen(probe_host, {.port = 0});
    ASSERT_TRUE(probe);
    port = probe->port();
  }
  int ready[2], quit[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(quit), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    char ok = (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd, 1) == 0) ? 'y' : 'n';
    (void)!::write(ready[1], &ok, 1);
    char c;
    (void)!::read(quit[0], &c, 1);
    ::_exit(0);
  }
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');

  FakeHost host;
  EXPECT_EQ(ls::Server::listen(host, {.port = port}), nullptr);
  EXPECT_TRUE(host.log.empty());
  EXPECT_EQ(host.run_posted(), 0);

  (void)!::write(quit[1], "q", 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  for (int fd : {ready[0], ready[1], quit[0], quit[1]}) ::close(fd);
}

// Random request bytes over real connections: every connection gets exactly
// one of the two answers, success exactly when the rule accepts the bytes, and
// the server keeps serving.
TEST(LoopbackSockets, RandomRequestBytes) {
  FakeHost host;
  RunningServer server(host);
  ASSERT_TRUE(server.ok());
  std::mt19937 rng(20261215);
  const char* const seeds[] = {"GET /auth/callback?", "GET /auth/callback ", "get ", "\r\n", "\xFF\xFE", " "};
  const char* runs_env = std::getenv("TV_LOOPBACK_FUZZ_RUNS");
  const int runs = runs_env ? std::atoi(runs_env) : 1500;
  int accepted = 0;
  for (int i = 0; i < runs; ++i) {
    std::string request;
    int pieces = std::uniform_int_distribution<int>(0, 6)(rng);
    for (int p = 0; p < pieces; ++p) {
      if (rng() % 2) {
        request += seeds[rng() % std::size(seeds)];
      } else {
        int n = std::uniform_int_distribution<int>(0, 40)(rng);
        for (int k = 0; k < n; ++k) request += static_cast<char>(rng() & 0xFF);
      }
    }
    bool expect_success = ls::callback_target(request).has_value();
    std::string answer = exchange(server.port(), request, true);
    ASSERT_EQ(answer, expect_success ? ls::success_response : ls::rejection_response) << "run " << i;
    if (expect_success) ++accepted;
  }
  int navigations = 0;
  while (navigations < accepted && host.wait_for_post(30s)) navigations += host.run_posted();
  EXPECT_EQ(navigations, accepted);
  std::printf("loopback random requests: %d connections, %d accepted\n", runs, accepted);
}

}  // namespace
