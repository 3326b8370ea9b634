#include <tallyvine/updater/soup_http.hpp>

#include <gtest/gtest.h>

#include <optional>

#include "support.hpp"

namespace {

using namespace tallyvine::updater;
using namespace std::chrono_literals;
using namespace tvtest;

TEST(Download, UrlPolicyTable) {
  struct Case {
    const char* name;
    const char* url;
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
      {"another scheme", "ftp://updates.tallyvine.com/latest.json", false, false},
      {"file URL", "file:///etc/passwd", true, false},
      {"no host", "https:///latest.json", false, false},
      {"relative", "/latest.json", false, false},
      {"not a URL", "updates tallyvine", false, false},
      {"embedded NUL", "https://updates.tallyvine.com/\0x", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string_view url = std::string_view(c.name) == "embedded NUL"
                                     ? std::string_view("https://updates.tallyvine.com/\0x", 32)
                                     : std::string_view(c.url);
    auto r = parse_url(url, {.allow_loopback_http = c.loopback_http_allowed});
    EXPECT_EQ(r.has_value(), c.accepted);
    if (!r) {
      EXPECT_EQ(r.error().code, Code::bad_url);
    }
  }
}

struct Outcome {
  bool done = false;
  Result<std::uint64_t> result = 0;
  std::vector<std::string> log;  // "started:<n|?>", "chunk", "finished"
  std::uint64_t chunk_bytes = 0;
  std::string body;
};

class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override { session_ = soup_session_new(); }
  void TearDown() override { g_object_unref(session_); }

  // Runs one transfer to its end and returns what was seen.
  Outcome fetch(const std::string& path, TransferLimits limits, std::function<void(Transfer&)> after_first_chunk = {}) {
    auto out = std::make_shared<Outcome>();
    auto uri = parse_url(server_.url(path), {.allow_loopback_http = true});
    EXPECT_TRUE(uri);
    std::shared_ptr<Transfer> handle;
    bool cancelled_once = false;
    ProgressEvents events{
        .started =
            [out](std::optional<std::uint64_t> total) {
              out->log.push_back("started:" + (total ? std::to_string(*total) : std::string("?")));
            },
        .progress =
            [&, out](std::uint64_t n) {
              if (out->log.empty() || out->log.back() != "chunk") out->log.emplace_back("chunk");
              out->chunk_bytes += n;
              if (after_first_chunk && !cancelled_once) {
                cancelled_once = true;
                after_first_chunk(*handle);
              }
            },
        .finished = [out] { out->log.emplace_back("finished"); },
    };
    handle = transfer(
        session_, uri->get(), limits, events,
        [out](std::span<const std::byte> chunk) -> Result<void> {
          out->body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
          return {};
        },
        [out](Result<std::uint64_t> r) {
          out->result = std::move(r);
          out->done = true;
        });
    EXPECT_TRUE(run_until([&] { return out->done; }));
    return *out;
  }

  LoopbackServer server_;
  SoupSession* session_ = nullptr;
};

std::string payload(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 31 + (i >> 9));
  return s;
}

TEST_F(DownloadTest, Table) {
  const std::string body = payload(std::size_t{700} * 1024);
  struct Case {
    const char* name;
    LoopbackServer::Response response;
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
      {"chunked body cut off",
       {.body = body, .chunked = true, .close_after = std::size_t{200} * 1024},
       normal,
       Code::truncated,
       {"started:?", "chunk"}},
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
}

TEST_F(DownloadTest, CancelEndsTheTransfer) {
  server_.set("/slow", {.body = payload(std::size_t{600} * 1024), .stall_after = std::size_t{300} * 1024});
  Outcome o = fetch("/slow", {.max_bytes = 1 << 20, .stall_timeout = 10s}, [](Transfer& t) { t.cancel(); });
  ASSERT_FALSE(o.result);
  EXPECT_EQ(o.result.error().code, Code::cancelled);
  EXPECT_LT(o.chunk_bytes, 600u * 1024);
}

TEST_F(DownloadTest, SinkErrorEndsTheTransfer) {
  server_.set("/p", {.body = payload(std::size_t{300} * 1024)});
  auto uri = parse_url(server_.url("/p"), {.allow_loopback_http = true});
  bool done = false;
  Result<std::uint64_t> result = 0;
  auto t = transfer(
      session_, uri->get(), {.max_bytes = 1 << 20}, {},
      [](std::span<const std::byte>) -> Result<void> { return fail(Code::io, "disk full"); },
      [&](Result<std::uint64_t> r) {
        result = std::move(r);
        done = true;
      });
  ASSERT_TRUE(run_until([&] { return done; }));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, Code::io);
}

TEST_F(DownloadTest, FetchTextCapsTheFeed) {
  server_.set("/latest.json", {.body = "{\"version\": \"1.0.1\"}"});
  server_.set("/huge.json", {.body = std::string(70000, ' '), .chunked = true});
  for (auto [path, ok] : {std::pair{"/latest.json", true}, std::pair{"/huge.json", false}}) {
    SCOPED_TRACE(path);
    auto uri = parse_url(server_.url(path), {.allow_loopback_http = true});
    bool done = false;
    Result<std::string> text = std::string();
    auto t = fetch_text(session_, uri->get(), {.max_bytes = std::size_t{64} * 1024, .stall_timeout = 5s},
                        [&](Result<std::string> r) {
                          text = std::move(r);
                          done = true;
                        });
    ASSERT_TRUE(run_until([&] { return done; }));
    EXPECT_EQ(text.has_value(), ok);
    if (ok) {
      EXPECT_EQ(*text, "{\"version\": \"1.0.1\"}");
    } else {
      EXPECT_EQ(text.error().code, Code::too_large);
    }
  }
}

}  // namespace
