// The callback server on Winsock, over real sockets on 127.0.0.1 with a
// Winsock client: the accept and reject table with exact answers, idle
// connections that must not stall a real callback, the read deadline, an
// oversized request, many clients, a port held by another socket, and a port
// that another socket must not take over while the server holds it.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tallyvine/integrations/loopback_server.hpp"

namespace ls = tallyvine::integrations::loopback_server;
using namespace std::chrono_literals;

namespace {

class Winsock : public ::testing::Environment {
 public:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  }
  void TearDown() override { WSACleanup(); }
};
const auto* const winsock = ::testing::AddGlobalTestEnvironment(new Winsock);

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

SOCKET connect_to(std::uint16_t port) {
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr = loopback(port);
  if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::closesocket(s);
    return INVALID_SOCKET;
  }
  return s;
}

void send_all(SOCKET s, std::string_view data) {
  while (!data.empty()) {
    const int n = ::send(s, data.data(), static_cast<int>(data.size()), 0);
    if (n <= 0) return;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Everything the server sends until it closes its side; gives up after a
// generous time so a hung server fails the test instead of hanging it.
std::string read_to_end(SOCKET s, std::chrono::seconds limit = 30s) {
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    WSAPOLLFD p{s, POLLRDNORM, 0};
    if (WSAPoll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    const int n = ::recv(s, buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

std::string exchange(std::uint16_t port, std::string_view request, bool close_write = false) {
  SOCKET s = connect_to(port);
  if (s == INVALID_SOCKET) return "<connect failed>";
  send_all(s, request);
  if (close_write) ::shutdown(s, SD_SEND);
  std::string answer = read_to_end(s);
  ::closesocket(s);
  return answer;
}

// The targets the server handed over, from its thread.
class Callbacks {
 public:
  std::function<void(std::string)> recorder() {
    return [this](std::string target) {
      std::lock_guard lock(mutex_);
      targets_.push_back(std::move(target));
      changed_.notify_all();
    };
  }
  std::vector<std::string> wait_for(std::size_t n, std::chrono::seconds limit = 30s) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return targets_.size() >= n; });
    return targets_;
  }
  std::vector<std::string> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(targets_, {});
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> targets_;
};

// A server on a free port, served by its own thread until the test ends.
class RunningServer {
 public:
  explicit RunningServer(Callbacks& callbacks, ls::Options options = {}) {
    options.port = 0;
    server_ = ls::Server::listen(callbacks.recorder(), options);
    if (server_) thread_ = std::thread([this] { server_->run(); });
  }
  ~RunningServer() {
    if (server_) {
      server_->stop();
      thread_.join();
    }
  }
  RunningServer(const RunningServer&) = delete;
  RunningServer& operator=(const RunningServer&) = delete;
  bool ok() const { return server_ != nullptr; }
  std::uint16_t port() const { return server_->port(); }

 private:
  std::unique_ptr<ls::Server> server_;
  std::thread thread_;
};

TEST(LoopbackWinsock, AcceptAndRejectTable) {
  struct Case {
    const char* name;
    std::string request;
    std::optional<std::string> target;  // nullopt: rejected
    bool close_write = false;
  } cases[] = {
      {"query", "GET /auth/callback?code=abc&state=x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
       "/auth/callback?code=abc&state=x"},
      {"no_query", "GET /auth/callback HTTP/1.1\r\n\r\n", "/auth/callback"},
      {"bare_line_feed", "GET /auth/callback?state=x&code=1 HTTP/1.1\nHost: x\n\n", "/auth/callback?state=x&code=1"},
      {"callbackx", "GET /auth/callbackx HTTP/1.1\r\n\r\n", std::nullopt},
      {"trailing_slash", "GET /auth/callback/ HTTP/1.1\r\n\r\n", std::nullopt},
      {"fragment", "GET /auth/callback#x HTTP/1.1\r\n\r\n", std::nullopt},
      {"lower_case_get", "get /auth/callback HTTP/1.1\r\n\r\n", std::nullopt},
      {"post", "POST /auth/callback?code=1 HTTP/1.1\r\nContent-Length: 0\r\n\r\n", std::nullopt},
      {"empty_request", "", std::nullopt, true},
  };
  Callbacks callbacks;
  RunningServer server(callbacks);
  ASSERT_TRUE(server.ok());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string answer = exchange(server.port(), c.request, c.close_write);
    if (c.target) {
      EXPECT_EQ(answer, ls::success_response);
      EXPECT_EQ(callbacks.take(), std::vector<std::string>{*c.target});
    } else {
      EXPECT_EQ(answer, ls::rejection_response);
      EXPECT_TRUE(callbacks.take().empty());
    }
  }
}

TEST(LoopbackWinsock, IdleConnectionsDoNotStallACallback) {
  Callbacks callbacks;
  ls::Options options;
  options.read_deadline = 10min;  // far longer than the test may take: only concurrency can serve the callback
  RunningServer server(callbacks, options);
  ASSERT_TRUE(server.ok());
  std::vector<SOCKET> idle;
  for (int i = 0; i < 50; ++i) {
    SOCKET s = connect_to(server.port());
    ASSERT_NE(s, INVALID_SOCKET);
    idle.push_back(s);
  }
  EXPECT_EQ(exchange(server.port(), "GET /auth/callback?code=late HTTP/1.1\r\n\r\n"), ls::success_response);
  EXPECT_EQ(callbacks.take(), std::vector<std::string>{"/auth/callback?code=late"});
  // The idle ones are still open and unanswered.
  for (SOCKET s : idle) {
    WSAPOLLFD p{s, POLLRDNORM, 0};
    EXPECT_EQ(WSAPoll(&p, 1, 0), 0);
    ::closesocket(s);
  }
}

TEST(LoopbackWinsock, IdleConnectionIsAnsweredAsEmptyAfterItsDeadline) {
  Callbacks callbacks;
  ls::Options options;
  options.read_deadline = 200ms;
  RunningServer server(callbacks, options);
  ASSERT_TRUE(server.ok());
  SOCKET s = connect_to(server.port());
  ASSERT_NE(s, INVALID_SOCKET);
  EXPECT_EQ(read_to_end(s), ls::rejection_response);
  ::closesocket(s);
  EXPECT_TRUE(callbacks.take().empty());
}

// A request far over one read (large cookies): the first 4096 bytes decide,
// the rest is never interpreted, and the client still gets the whole answer.
TEST(LoopbackWinsock, OversizedRequestIsJudgedByItsFirstRead) {
  Callbacks callbacks;
  RunningServer server(callbacks);
  ASSERT_TRUE(server.ok());
  const std::string request =
      "GET /auth/callback?code=big HTTP/1.1\r\nCookie: " + std::string(std::size_t{64} * 1024, 'c') + "\r\n\r\n";
  SOCKET s = connect_to(server.port());
  ASSERT_NE(s, INVALID_SOCKET);
  std::thread sender([&] { send_all(s, request); });
  const std::string answer = read_to_end(s);
  sender.join();
  ::closesocket(s);
  EXPECT_EQ(answer, ls::success_response);
  EXPECT_EQ(callbacks.take(), std::vector<std::string>{"/auth/callback?code=big"});
}

TEST(LoopbackWinsock, ManyClientsAtOnceAndTheConnectionCap) {
  for (std::size_t cap : {std::size_t{256}, std::size_t{3}}) {
    SCOPED_TRACE(cap);
    Callbacks callbacks;
    ls::Options options;
    options.max_connections = cap;  // the others wait in the backlog and are served in turn
    RunningServer server(callbacks, options);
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
    EXPECT_EQ(callbacks.wait_for(20).size(), 20u);
  }
}

std::uint16_t free_port() {
  Callbacks callbacks;
  auto probe = ls::Server::listen(callbacks.recorder(), {.port = 0});
  return probe ? probe->port() : 0;
}

TEST(LoopbackWinsock, PortHeldByAnotherListener) {
  const std::uint16_t port = free_port();
  ASSERT_NE(port, 0);
  SOCKET other = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr = loopback(port);
  ASSERT_EQ(::bind(other, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(other, 1), 0);
  Callbacks callbacks;
  EXPECT_EQ(ls::Server::listen(callbacks.recorder(), {.port = port}), nullptr);
  ::closesocket(other);
}

// On Windows a second socket with SO_REUSEADDR may bind a port that a plain
// listener holds and take its connections; the server's listener is exclusive.
TEST(LoopbackWinsock, AnotherSocketCannotTakeTheServersPort) {
  Callbacks callbacks;
  RunningServer server(callbacks);
  ASSERT_TRUE(server.ok());
  SOCKET thief = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  BOOL reuse = TRUE;
  ASSERT_EQ(::setsockopt(thief, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse), 0);
  sockaddr_in addr = loopback(server.port());
  EXPECT_NE(::bind(thief, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::closesocket(thief);
  EXPECT_EQ(exchange(server.port(), "GET /auth/callback?code=1 HTTP/1.1\r\n\r\n"), ls::success_response);
}

TEST(LoopbackWinsock, StopWakesTheLoop) {
  Callbacks callbacks;
  auto server = ls::Server::listen(callbacks.recorder(), {.port = 0});
  ASSERT_TRUE(server);
  std::thread runner([&] { server->run(); });
  std::this_thread::yield();
  // The loop waits without a timeout while nothing is open: only the wake-up
  // can end it.
  server->stop();
  runner.join();
}

}  // namespace
