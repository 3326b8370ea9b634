// The updater's WinHTTP transfers against a loopback HTTP/1.1 server on real
// Winsock sockets: the same download table as the libsoup transfers on Linux,
// and the URL policy on WinHttpCrackUrl's parse.
#include <tallyvine/updater/winhttp.hpp>

#include <gtest/gtest.h>
#include <post_queue.hpp>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "http_fixture.hpp"

namespace {

using namespace tallyvine::updater;
using namespace std::chrono_literals;
using tvtest::Queue;

TEST(WinHttpUrl, PolicyTable) {
  struct Case {
    const char* name;
    std::string url;
    bool loopback_http_allowed;
    bool accepted;
  };
  const Case cases[] = {
      {"https", "https://updates.tallyvine.com/latest.json", false, true},
      {"https with port and query", "https://updates.tallyvine.com:8443/latest.json?x=1", false, true},
      {"scheme in capitals", "HTTPS://updates.tallyvine.com/latest.json", false, true},
      {"http in a release build", "http://127.0.0.1:17622/latest.json", false, false},
      {"loopback http in a test build", "http://127.0.0.1:17622/latest.json", true, true},
      {"http to another host in a test build", "http://updates.tallyvine.com/latest.json", true, false},
      {"http to localhost by name", "http://localhost:17622/latest.json", true, false},
      {"user information", "https://user@updates.tallyvine.com/latest.json", false, false},
      {"user and password", "https://user:secret@updates.tallyvine.com/latest.json", false, false},
      {"empty user information", "https://@updates.tallyvine.com/latest.json", false, false},
      {"another scheme", "ftp://updates.tallyvine.com/latest.json", false, false},
      {"file URL", "file:///etc/passwd", true, false},
      {"no host", "https:///latest.json", false, false},
      {"relative", "/latest.json", false, false},
      {"not a URL", "updates tallyvine", false, false},
      {"embedded NUL", std::string("https://updates.tallyvine.com/\0x", 32), false, false},
      {"line break in the path", "https://updates.tallyvine.com/a\r\nX-Injected: 1", false, false},
      {"invalid UTF-8", "https://updates.tallyvine.com/\xff", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = parse_url(c.url, {.allow_loopback_http = c.loopback_http_allowed});
    EXPECT_EQ(r.has_value(), c.accepted);
    if (!r) {
      EXPECT_EQ(r.error().code, Code::bad_url);
    }
  }
}

TEST(WinHttpUrl, PartsThatAreRequested) {
  auto url = parse_url("https://updates.tallyvine.com:8443/v1/latest.json?x=1&y=2#part", {});
  ASSERT_TRUE(url);
  EXPECT_TRUE(url->secure);
  EXPECT_EQ(url->host, L"updates.tallyvine.com");
  EXPECT_EQ(url->port, 8443);
  EXPECT_EQ(url->target, L"/v1/latest.json?x=1&y=2");
  auto plain = parse_url("http://127.0.0.1:17622", {.allow_loopback_http = true});
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->secure);
  EXPECT_EQ(plain->port, 17622);
  EXPECT_EQ(plain->target, L"/");
}

struct Outcome {
  bool done = false;
  Result<std::uint64_t> result = 0;
  std::vector<std::string> log;  // "started:<n|?>", "chunk", "finished"
  std::uint64_t chunk_bytes = 0;
  std::string body;
};

std::string payload(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 31 + (i >> 9));
  return s;
}

class WinHttpDownloadTest : public ::testing::Test {
 protected:
  // Runs one transfer to its end and returns what was seen.
  Outcome fetch(const std::string& path, TransferLimits limits, bool cancel_after_first_chunk = false) {
    auto out = std::make_shared<Outcome>();
    auto url = parse_url(server_.url(path), {.allow_loopback_http = true});
    EXPECT_TRUE(url);
    std::shared_ptr<Transfer> handle;
    ProgressEvents events{
        .started =
            [out](std::optional<std::uint64_t> total) {
              out->log.push_back("started:" + (total ? std::to_string(*total) : std::string("?")));
            },
        .progress =
            [&, out](std::uint64_t n) {
              if (out->log.empty() || out->log.back() != "chunk") out->log.emplace_back("chunk");
              out->chunk_bytes += n;
              if (cancel_after_first_chunk) handle->cancel();
            },
        .finished = [out] { out->log.emplace_back("finished"); },
    };
    // The sink runs on the transfer's thread; the test reads the body only
    // after `done`, which the transfer posts after its last sink call.
    handle = transfer(
        session_, *url, limits, events,
        [out](std::span<const std::byte> chunk) -> Result<void> {
          out->body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
          return {};
        },
        [out](Result<std::uint64_t> r) {
          out->result = std::move(r);
          out->done = true;
        });
    EXPECT_TRUE(queue_.run_until([&] { return out->done; }));
    return *out;
  }

  Queue queue_;
  tvtest::WinsockHttpServer server_;
  WinHttpSession session_{"Tallyvine-test", queue_.poster()};
};

TEST_F(WinHttpDownloadTest, Table) {
  ASSERT_TRUE(session_.valid());
  const std::string body = payload(std::size_t{700} * 1024);
  struct Case {
    const char* name;
    tvtest::WinsockHttpServer::Response response;
    TransferLimits limits;
    std::optional<Code> error;
    std::vector<std::string> log;  // with the byte count filled in for "started"
  };
  const TransferLimits normal{.max_bytes = 1 << 20, .stall_timeout = 5s};
  const std::string n = std::to_string(body.size());
  const std::vector<Case> cases = {
      {"whole body with its length", {.body = body}, normal, std::nullopt, {"started:" + n, "chunk", "finished"}},
      {"chunked body, length unknown",
       {.body = body, .chunked = true},
       normal,
       std::nullopt,
       {"started:?", "chunk", "finished"}},
      {"not found", {.status = 404, .body = "no"}, normal, Code::network, {}},
      {"server error", {.status = 500, .body = "no"}, normal, Code::network, {}},
      {"redirect is not followed",
       {.status = 302, .body = "", .headers = "Location: /case0\r\n"},
       normal,
       Code::network,
       {}},
      {"announced length over the cap is refused before the body",
       {.body = body},
       {.max_bytes = 1000, .stall_timeout = 5s},
       Code::too_large,
       {}},
      {"chunked body over the cap",
       {.body = body, .chunked = true},
       {.max_bytes = std::size_t{100} * 1024, .stall_timeout = 5s},
       Code::too_large,
       {"started:?", "chunk"}},
      {"connection closed before the announced length",
       {.body = body, .close_after = std::size_t{200} * 1024},
       normal,
       Code::truncated,
       {"started:" + n, "chunk"}},
      {"stall in the middle",
       {.body = body, .stall_after = std::size_t{100} * 1024},
       {.max_bytes = 1 << 20, .stall_timeout = 1s},
       Code::stalled,
       {"started:" + n, "chunk"}},
      {"stall before the first byte of the body",
       {.body = body, .stall_after = 0},
       {.max_bytes = 1 << 20, .stall_timeout = 1s},
       Code::stalled,
       {"started:" + n}},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = "/case" + std::to_string(i++);
    server_.set(path, c.response);
    Outcome o = fetch(path, c.limits);
    if (c.error) {
      ASSERT_FALSE(o.result);
      EXPECT_EQ(o.result.error().code, *c.error) << o.result.error().message;
    } else {
      ASSERT_TRUE(o.result) << o.result.error().message;
      EXPECT_EQ(*o.result, body.size());
      EXPECT_EQ(o.body, body);
      EXPECT_EQ(o.chunk_bytes, body.size());
    }
    EXPECT_EQ(o.log, c.log);
  }
  // No content coding is asked for: the bytes counted are the bytes signed.
  for (const std::string& head : server_.requests()) EXPECT_EQ(head.find("Accept-Encoding"), std::string::npos) << head;
}

// The server stalls for longer than the stall timeout: the answer must be the
// cancel, not the stall that a blocked WinHTTP call would end in.
TEST_F(WinHttpDownloadTest, CancelEndsTheTransferAtOnce) {
  server_.set("/slow", {.body = payload(std::size_t{600} * 1024), .stall_after = std::size_t{300} * 1024});
  Outcome o = fetch("/slow", {.max_bytes = 1 << 20, .stall_timeout = 10s}, true);
  ASSERT_FALSE(o.result);
  EXPECT_EQ(o.result.error().code, Code::cancelled);
  EXPECT_LT(o.chunk_bytes, 600u * 1024);
  // Nothing of the cancelled transfer follows its answer.
  const std::vector<std::string> log = o.log;
  queue_.run_pending();
  EXPECT_EQ(o.log, log);
}

TEST_F(WinHttpDownloadTest, SinkErrorEndsTheTransfer) {
  server_.set("/p", {.body = payload(std::size_t{300} * 1024)});
  auto url = parse_url(server_.url("/p"), {.allow_loopback_http = true});
  bool done = false;
  Result<std::uint64_t> result = 0;
  auto t = transfer(
      session_, *url, {.max_bytes = 1 << 20}, {},
      [](std::span<const std::byte>) -> Result<void> { return fail(Code::io, "disk full"); },
      [&](Result<std::uint64_t> r) {
        result = std::move(r);
        done = true;
      });
  ASSERT_TRUE(queue_.run_until([&] { return done; }));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, Code::io);
}

TEST_F(WinHttpDownloadTest, FetchTextCapsTheFeed) {
  server_.set("/latest.json", {.body = "{\"version\": \"1.0.1\"}"});
  server_.set("/huge.json", {.body = std::string(70000, ' '), .chunked = true});
  for (auto [path, ok] : {std::pair{"/latest.json", true}, std::pair{"/huge.json", false}}) {
    SCOPED_TRACE(path);
    auto url = parse_url(server_.url(path), {.allow_loopback_http = true});
    bool done = false;
    Result<std::string> text = std::string();
    auto t = fetch_text(session_, *url, {.max_bytes = std::size_t{64} * 1024, .stall_timeout = 5s},
                        [&](Result<std::string> r) {
                          text = std::move(r);
                          done = true;
                        });
    ASSERT_TRUE(queue_.run_until([&] { return done; }));
    EXPECT_EQ(text.has_value(), ok);
    if (ok) {
      EXPECT_EQ(*text, "{\"version\": \"1.0.1\"}");
    } else {
      EXPECT_EQ(text.error().code, Code::too_large);
    }
  }
}

TEST_F(WinHttpDownloadTest, RefusedConnectionIsANetworkError) {
  // A port that was just free: nothing listens there.
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  int len = sizeof addr;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  ::closesocket(s);
  auto url = parse_url("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/latest.json",
                       {.allow_loopback_http = true});
  ASSERT_TRUE(url);
  bool done = false;
  Result<std::string> text = std::string();
  auto t = fetch_text(session_, *url, {.max_bytes = 1024, .stall_timeout = 5s}, [&](Result<std::string> r) {
    text = std::move(r);
    done = true;
  });
  ASSERT_TRUE(queue_.run_until([&] { return done; }));
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().code, Code::network);
  EXPECT_NE(text.error().message.find("No se pudo descargar la actualización: "), std::string::npos);
}

}  // namespace
