// The HTTP client's requests through WinHTTP against a loopback HTTP/1.1
// server on real Winsock sockets: what goes out is what the caller gave, what
// comes back is what the server sent, and the body cap holds whether the
// server announces its length or not.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>
#include <post_queue.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <tallyvine/win32/http_fetch.hpp>

namespace {

using namespace tallyvine::win32;
using namespace std::chrono_literals;

// A loopback HTTP/1.1 server that answers every request with the same bytes,
// written by the test as they go on the wire, and records each request it
// read (its head, and a body of the announced length). With `hold_open` it
// keeps the connection after the reply until the client closes it, so a
// client that waits for more would wait for its own timeout.
class WireServer {
 public:
  // Sent verbatim to every request; hold_open keeps the socket until the client closes it or the
  // server stops.
  struct Reply {
    std::string bytes;
    bool hold_open = false;
  };
  struct Request {
    std::string head;  // request line and header lines, without the blank line
    std::string body;
  };

  // The zeroed address has port 0, so the system picks a free loopback port, read back with
  // getsockname. Each instance starts Winsock and cleans it up in its destructor, calls Winsock
  // counts in pairs.
  WireServer() {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup failed");
    listener_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 16) != 0)
      throw std::runtime_error("cannot listen on loopback");
    int len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  // Closing the listener makes the blocked accept fail so accept_loop sees stopping_ and ends;
  // stopping_ also ends any hold_open wait. The acceptor is joined before the workers so that no
  // worker is added to workers_ while it is iterated.
  ~WireServer() {
    stopping_ = true;
    ::closesocket(listener_);
    acceptor_.join();
    for (auto& t : workers_) t.join();
    WSACleanup();
  }
  WireServer(const WireServer&) = delete;
  WireServer& operator=(const WireServer&) = delete;

  std::uint16_t port() const { return port_; }
  // Takes effect for requests read after the call: each worker copies the reply under the lock
  // once it has read its request.
  void reply(Reply r) {
    std::lock_guard lock(mutex_);
    reply_ = std::move(r);
  }
  // Returns a copy, so the caller reads it while workers may still append.
  std::vector<Request> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void accept_loop() {
    while (!stopping_) {
      SOCKET s = ::accept(listener_, nullptr, nullptr);
      // A failed accept, as when the destructor closes the listener, goes back to check stopping_.
      if (s == INVALID_SOCKET) continue;
      std::lock_guard lock(mutex_);
      // Added under mutex_; each worker serves one connection and closes its socket when serve
      // returns.
      workers_.emplace_back([this, s] {
        serve(s);
        ::closesocket(s);
      });
    }
  }

  // The header is found in a lowered copy but parsed from the original head. "\r\ncontent-length:"
  // is 17 characters, so substr(at + 17) starts at the value, and stoul skips the blanks before
  // it. The leading CRLF keeps the request line from matching.
  static std::optional<std::size_t> content_length(const std::string& head) {
    std::string lower = head;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const auto at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos) return std::nullopt;
    return std::stoul(head.substr(at + 17));
  }

  void serve(SOCKET s) {
    std::string in;
    char buffer[4096];
    auto receive = [&] {
      const int r = ::recv(s, buffer, sizeof buffer, 0);
      if (r > 0) in.append(buffer, static_cast<std::size_t>(r));
      return r > 0;
    };
    // A client that closes before the head ends leaves no request recorded.
    while (in.find("\r\n\r\n") == std::string::npos)
      if (!receive()) return;
    Request request;
    const std::size_t head_end = in.find("\r\n\r\n");
    request.head = in.substr(0, head_end);
    // With no Content-Length the body is empty; with a head ending at 40 and a length of 5,
    // reading goes on until 40+4+5 = 49 bytes are in.
    const std::size_t length = content_length(request.head).value_or(0);
    while (in.size() < head_end + 4 + length)
      if (!receive()) return;
    request.body = in.substr(head_end + 4, length);
    Reply r;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
      r = reply_;
    }
    // send may write only part, so it repeats from the offset reached; a failed send drops the
    // rest of the reply.
    for (std::size_t sent = 0; sent < r.bytes.size();) {
      const int w = ::send(s, r.bytes.data() + sent, static_cast<int>(r.bytes.size() - sent), 0);
      if (w <= 0) return;
      sent += static_cast<std::size_t>(w);
    }
    if (r.hold_open) {
      // The socket turns readable when the client sends more or closes; polling in 50 ms steps
      // lets the destructor's stopping_ end the wait.
      WSAPOLLFD p{s, POLLRDNORM, 0};
      while (!stopping_)
        if (WSAPoll(&p, 1, 50) > 0) break;
    }
  }

  SOCKET listener_ = INVALID_SOCKET;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<std::thread> workers_;
  Reply reply_;
  std::vector<Request> requests_;
};

using Loop = tvtest::Queue;

using Outcome = std::expected<FetchResponse, std::string>;

// Runs one request to its end. The limit is above the client's own 60 s
// receive timeout, so a client that waits for bytes that never come answers
// with its timeout's text rather than leaving the test without an answer.
Outcome fetch_now(FetchRequest request) {
  // The callback is expected to be posted to this queue and run only while run_until drives it.
  Loop loop;
  std::optional<Outcome> outcome;
  std::thread::id ran_on;
  fetch(std::move(request), loop.poster(), [&](Outcome o) {
    ran_on = std::this_thread::get_id();
    outcome = std::move(o);
  });
  // 90 s is above the client's 60 s receive timeout. ran_on and posts check that the answer
  // arrives through the poster exactly once and runs on the thread that runs the loop.
  EXPECT_TRUE(loop.run_until([&] { return outcome.has_value(); }, 90s));
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  EXPECT_EQ(loop.posts(), 1);
  // When no answer came in time, the outcome is the error "no answer".
  return outcome.value_or(std::unexpected(std::string("no answer")));
}

FetchRequest request_to(std::uint16_t port, std::string method = "GET", std::string target = "/") {
  FetchRequest r;
  r.secure = false;
  r.host = "127.0.0.1";
  r.port = port;
  r.method = std::move(method);
  r.target = std::move(target);
  // A 1 MiB cap, 1,048,576 bytes, well above every body in the tests that keep it.
  r.max_body_bytes = std::size_t{1024} * 1024;
  return r;
}

// Splits at CRLF: for "A\r\nB" the first find gives 1, pushing "A" and moving to 3; the next find
// gives npos, clamped to 4, pushing "B" and moving to 6, which ends the loop. An empty head yields
// one empty line, so front() always exists.
std::vector<std::string> head_lines(const std::string& head) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at <= head.size();) {
    const std::size_t end = std::min(head.find("\r\n", at), head.size());
    lines.push_back(head.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Whether any header line starts with `name:`, in any case.
bool has_header(const std::vector<std::string>& lines, std::string name) {
  auto lower = [](std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
  };
  name = lower(name) + ":";
  // Starts after the request line; rfind(name, 0) == 0 tests for a prefix.
  return std::any_of(lines.begin() + 1, lines.end(),
                     [&](const std::string& l) { return lower(l).rfind(name, 0) == 0; });
}

TEST(HttpFetch, SendsTheMethodTargetHeadersAndBodyAsGiven) {
  WireServer server;
  server.reply({"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok"});
  struct Case {
    const char* name;
    std::string method;
    std::string target;
    std::optional<std::string> body;
  };
  const Case cases[] = {
      {"GET with a query", "GET", "/rest/v1/products?select=*&name=eq.caf%C3%A9&next=%2Fpos", std::nullopt},
      {"POST with a JSON body", "POST", "/rest/v1/sales", std::string("{\"total\":\"12,50 €\",\"nota\":\"año\"}")},
      {"PUT with an empty body", "PUT", "/v1/a", std::string()},
      {"PATCH", "PATCH", "/v1/a?id=eq.7", std::string("{\"x\":1}")},
      {"DELETE", "DELETE", "/v1/a?id=eq.7", std::nullopt},
      {"characters WinHTTP would otherwise escape", "GET", "/a/{b}|c^d`e?q=\"x\"<y>", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One server serves every case, so the new request is counted from the number there before.
    const std::size_t before = server.requests().size();
    FetchRequest r = request_to(server.port(), c.method, c.target);
    r.headers = {
        {"Accept", "application/json"}, {"X-Client-Info", "tallyvine-desktop/1.0.0"}, {"X-Repeated", "uno"},
        {"X-Repeated", "dos"},          {"Authorization", "Bearer abc.def"},          {"User-Agent", "Prueba/1.0"}};
    r.body = c.body;
    const Outcome out = fetch_now(r);
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(out->body, "ok");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), before + 1);
    const auto lines = head_lines(requests.back().head);
    EXPECT_EQ(lines.front(), c.method + " " + c.target + " HTTP/1.1");
    EXPECT_TRUE(has_line(lines, "Host: 127.0.0.1:" + std::to_string(server.port()))) << requests.back().head;
    for (const char* line : {"Accept: application/json", "X-Client-Info: tallyvine-desktop/1.0.0", "X-Repeated: uno",
                             "X-Repeated: dos", "Authorization: Bearer abc.def", "User-Agent: Prueba/1.0"})
      EXPECT_TRUE(has_line(lines, line)) << line << "\n" << requests.back().head;
    if (c.body) {
      // Expected also for an empty body, as "Content-Length: 0" in the PUT case.
      EXPECT_TRUE(has_line(lines, "Content-Length: " + std::to_string(c.body->size()))) << requests.back().head;
      EXPECT_EQ(requests.back().body, *c.body);
    }
    // The caller's User-Agent takes the place of the client's own.
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("User-Agent:", 0) == 0; }),
        1)
        << requests.back().head;
    // The client asks for no content coding it would then have to decode.
    EXPECT_FALSE(has_header(lines, "Accept-Encoding")) << requests.back().head;
  }
}

TEST(HttpFetch, AnswersWithWhatTheServerSent) {
  // Its 21 bytes match the Content-Length of the gzip case below; they are expected back byte for
  // byte, not decoded.
  const std::string gzip("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xcb\x07\x00\xe9\x94\x91\x40\x01\x00\x00\x00", 21);
  struct Case {
    const char* name;
    std::string method;
    std::string reply;
    int status;
    std::string status_text;
    std::vector<std::pair<std::string, std::string>> headers;  // among the answer's, in this order
    std::string body;
  };
  // In the first case "X-Total:   7  " is expected as "7", with the blanks around the value
  // trimmed.
  const Case cases[] = {
      {"200 with repeated headers",
       "GET",
       "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nSet-Cookie: a=1\r\nSet-Cookie: b=2\r\n"
       "X-Total:   7  \r\nContent-Length: 9\r\nConnection: close\r\n\r\n{\"n\":[1]}",
       200,
       "OK",
       {{"Content-Type", "application/json"}, {"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}, {"X-Total", "7"}},
       "{\"n\":[1]}"},
      {"404 with its body",
       "GET",
       "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nno existe",
       404,
       "Not Found",
       {},
       "no existe"},
      {"302 is answered, not followed",
       "GET",
       "HTTP/1.1 302 Found\r\nLocation: http://example.invalid/elsewhere\r\nContent-Length: 0\r\n"
       "Connection: close\r\n\r\n",
       302,
       "Found",
       {{"Location", "http://example.invalid/elsewhere"}},
       ""},
      {"a gzip body stays as it came",
       "GET",
       "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 21\r\nConnection: close\r\n\r\n" + gzip,
       200,
       "OK",
       {{"Content-Encoding", "gzip"}},
       gzip},
      {"a chunked body",
       "GET",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n4\r\nhola\r\n6\r\n "
       "mundo\r\n0\r\n\r\n",
       200,
       "OK",
       {},
       "hola mundo"},
      {"a body up to the close",
       "GET",
       "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nhasta el final",
       200,
       "OK",
       {},
       "hasta el final"},
      {"HEAD announces a length over the cap and has no body",
       "HEAD",
       "HTTP/1.1 200 OK\r\nContent-Length: 99999999\r\nConnection: close\r\n\r\n",
       200,
       "OK",
       {{"Content-Length", "99999999"}},
       ""},
      {"204", "DELETE", "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n", 204, "No Content", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A server of its own per case, so its request count starts at zero.
    WireServer server;
    server.reply({c.reply});
    const Outcome out = fetch_now(request_to(server.port(), c.method, "/answer"));
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(out->status, c.status);
    EXPECT_EQ(out->status_text, c.status_text);
    EXPECT_EQ(out->body, c.body);
    // Each expected header is searched from the last match onward, so the two Set-Cookie lines
    // must appear as two entries in the given order.
    auto from = out->headers.begin();
    for (const auto& expected : c.headers) {
      from = std::find(from, out->headers.end(), expected);
      EXPECT_NE(from, out->headers.end()) << expected.first << ": " << expected.second;
    }
    // One request only: nothing was followed or retried.
    EXPECT_EQ(server.requests().size(), 1u);
  }
}

TEST(HttpFetch, ACookieSetByOneAnswerIsNotSentWithTheNext) {
  WireServer server;
  server.reply(
      {"HTTP/1.1 200 OK\r\nSet-Cookie: session=secret; Path=/\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"});
  ASSERT_TRUE(fetch_now(request_to(server.port())));
  ASSERT_TRUE(fetch_now(request_to(server.port())));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  // The second request's head, past its request line, carries no Cookie header at all.
  EXPECT_FALSE(has_header(head_lines(requests[1].head), "Cookie")) << requests[1].head;
}

TEST(HttpFetch, RefusesABodyOverTheCap) {
  constexpr std::size_t cap = 1000;
  // One byte over the cap of 1000.
  const std::string over(cap + 1, 'x');
  std::string chunked;
  // "64" is hexadecimal 100, so 20 chunks carry 2,000 bytes; with no zero chunk and the connection
  // held open, only the cap can end the read before the timeout.
  for (int i = 0; i < 20; ++i) chunked += "64\r\n" + std::string(100, 'y') + "\r\n";  // 2,000 bytes, no last chunk
  struct Case {
    const char* name;
    WireServer::Reply reply;
    std::optional<std::string> body;  // the answer's body, or none for the cap's refusal
  };
  const Case cases[] = {
      // The server announces the length and then sends nothing: the client
      // refuses on the announcement, without waiting for the body.
      {"announced, body never sent", {"HTTP/1.1 200 OK\r\nContent-Length: 1001\r\n\r\n", true}, std::nullopt},
      {"announced, body sent", {"HTTP/1.1 200 OK\r\nContent-Length: 1001\r\n\r\n" + over, false}, std::nullopt},
      // Chunks well past the cap, and the connection left open: the client
      // stops reading at the cap rather than waiting for the end. (A reader
      // may hold back the chunks it has until it sees the next size line;
      // wine's holds back more than one.)
      {"chunked past the cap", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked, true}, std::nullopt},
      {"up to the close, past the cap", {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + over, false}, std::nullopt},
      {"exactly the cap",
       {"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n" + std::string(cap, 'z'), false},
       std::string(cap, 'z')},
      {"an error status's body counts too",
       {"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 1001\r\n\r\n", true},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WireServer server;
    // Each case has a server of its own, so a held-open connection of one case cannot delay the
    // next.
    server.reply(c.reply);
    FetchRequest r = request_to(server.port());
    r.max_body_bytes = cap;
    const Outcome out = fetch_now(r);
    // The "exactly the cap" case is the boundary: a body of 1000 bytes under a cap of 1000 is
    // accepted.
    if (c.body) {
      ASSERT_TRUE(out) << out.error();
      EXPECT_EQ(out->body, *c.body);
    } else {
      ASSERT_FALSE(out);
      // The refusal text names the cap given in the request.
      EXPECT_EQ(out.error(), "the response body is larger than 1000 bytes");
    }
  }
}

TEST(HttpFetch, AFailedConnectionOrAShortBodyIsAnError) {
  // A port that was just free and is closed again: nothing listens there.
  std::uint16_t closed_port = 0;
  {
    // Leaving this scope runs the probe's destructor, which closes its listener, so the port it
    // had is left with nothing listening.
    WireServer probe;
    closed_port = probe.port();
  }
  const Outcome refused = fetch_now(request_to(closed_port));
  ASSERT_FALSE(refused);
  const std::string prefix = "cannot connect to 127.0.0.1:" + std::to_string(closed_port) + ": ";
  // The text starts with the host and port and adds the system's reason after them.
  EXPECT_EQ(refused.error().rfind(prefix, 0), 0u) << refused.error();
  EXPECT_GT(refused.error().size(), prefix.size());

  WireServer server;
  // The head announces 100 bytes but only 10 follow, and the server then closes the connection
  // since hold_open is false.
  server.reply({"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789"});
  const Outcome truncated = fetch_now(request_to(server.port()));
  ASSERT_FALSE(truncated);
  EXPECT_NE(truncated.error().find("127.0.0.1:" + std::to_string(server.port())), std::string::npos)
      << truncated.error();
}

TEST(HttpFetch, RefusesARequestItCouldNotSendAsGiven) {
  // One server for all cases; none of them is expected to reach it.
  WireServer server;
  server.reply({"HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"});
  struct Case {
    const char* name;
    std::function<void(FetchRequest&)> change;
    std::string error;
  };
  const Case cases[] = {
      {"a Host header aims at another site",
       [](FetchRequest& r) {
         r.headers = {{"Host", "other.example"}};
       },
       "the header Host is set by the connection and cannot be given"},
      {"a Content-Length header",
       [](FetchRequest& r) {
         r.headers = {{"content-length", "0"}};
       },
       "the header content-length is set by the connection and cannot be given"},
      {"a Transfer-Encoding header",
       [](FetchRequest& r) {
         r.headers = {{"Transfer-Encoding", "chunked"}};
       },
       "the header Transfer-Encoding is set by the connection and cannot be given"},
      {"a line break in a value",
       [](FetchRequest& r) {
         // A CR LF inside a value would start a header line of its own on the wire.
         r.headers = {{"X-A", "1\r\nX-Injected: 1"}};
       },
       "the value of the header X-A holds a control character or one outside ASCII"},
      {"a value outside ASCII",
       [](FetchRequest& r) {
         r.headers = {{"X-A", "año"}};
       },
       "the value of the header X-A holds a control character or one outside ASCII"},
      {"a blank in a name",
       [](FetchRequest& r) {
         r.headers = {{"X A", "1"}};
       },
       "the header name \"X A\" is not a valid name"},
      {"a target without its slash", [](FetchRequest& r) { r.target = "rest/v1"; },
       "the request target \"rest/v1\" is not a path and query in printable ASCII"},
      {"a blank in the target", [](FetchRequest& r) { r.target = "/a b HTTP/1.0\r\nX: y"; },
       "the request target \"/a b HTTP/1.0\r\nX: y\" is not a path and query in printable ASCII"},
      {"a fragment in the target", [](FetchRequest& r) { r.target = "/a#b"; },
       "the request target \"/a#b\" is not a path and query in printable ASCII"},
      {"a method with a blank", [](FetchRequest& r) { r.method = "GET /x"; },
       "the method \"GET /x\" is not an HTTP method name"},
      {"a host with user information", [](FetchRequest& r) { r.host = "user@127.0.0.1"; },
       "the host \"user@127.0.0.1\" is not a host name or an IPv4 address"},
      {"a host with a path", [](FetchRequest& r) { r.host = "127.0.0.1/x"; },
       "the host \"127.0.0.1/x\" is not a host name or an IPv4 address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FetchRequest r = request_to(server.port());
    c.change(r);
    const Outcome out = fetch_now(r);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error(), c.error);
  }
  // No refused request reached the server, so every check is made before anything is sent.
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
