// The callback server's request rule and its two answers, without sockets.
#include <gtest/gtest.h>

#include "tallyvine/integrations/loopback_server.hpp"

namespace ls = tallyvine::integrations::loopback_server;

namespace {

// Only the first line of the request matters. It ends at CRLF, a bare LF, or the end of input, and
// is split on runs of white space, including non-ASCII white space, after skipping leading white
// space. The method must be exactly "GET", and the target exactly "/auth/callback", optionally
// followed by "?" and a query. Trailing slashes, fragments, absolute-form targets and other
// methods are refused. The query is returned with its percent escapes intact, and invalid UTF-8
// bytes become replacement characters. For example, "GET \t  /auth/callback?x=1 \t HTTP/1.1 extra"
// yields "/auth/callback?x=1".
TEST(LoopbackRequestRule, Table) {
  struct Case {
    const char* name;
    std::string request;
    std::optional<std::string> target;
  } cases[] = {
      {"query", "GET /auth/callback?code=abc&state=x HTTP/1.1\r\nHost: 127.0.0.1:17654\r\n\r\n",
       "/auth/callback?code=abc&state=x"},
      {"no_query", "GET /auth/callback HTTP/1.1\r\n\r\n", "/auth/callback"},
      {"empty_query", "GET /auth/callback? HTTP/1.1\r\n\r\n", "/auth/callback?"},
      {"bare_line_feed", "GET /auth/callback?code=1 HTTP/1.1\nHost: x\n\n", "/auth/callback?code=1"},
      {"no_line_break_at_all", "GET /auth/callback?code=1", "/auth/callback?code=1"},
      {"no_version", "GET /auth/callback\r\n", "/auth/callback"},
      {"runs_of_white_space", "GET \t  /auth/callback?x=1 \t HTTP/1.1 extra\r\n", "/auth/callback?x=1"},
      {"unicode_white_space_separates", "GET\u00a0/auth/callback?x=1\u3000HTTP/1.1\r\n", "/auth/callback?x=1"},
      {"leading_white_space", "  GET /auth/callback HTTP/1.1\r\n", "/auth/callback"},
      {"percent_escapes_kept", "GET /auth/callback?next=%2Fpos%20x HTTP/1.1\r\n", "/auth/callback?next=%2Fpos%20x"},
      {"invalid_utf8_replaced", "GET /auth/callback?x=\xFF\xC3 HTTP/1.1\r\n", "/auth/callback?x=\uFFFD\uFFFD"},
      {"only_first_line_matters", "GET /auth/callback HTTP/1.1\r\nPOST /x HTTP/1.1\r\n", "/auth/callback"},
      {"extra_path_segment", "GET /auth/callbackx HTTP/1.1\r\n\r\n", std::nullopt},
      {"trailing_slash", "GET /auth/callback/ HTTP/1.1\r\n\r\n", std::nullopt},
      {"fragment", "GET /auth/callback#x HTTP/1.1\r\n\r\n", std::nullopt},
      {"lower_case_method", "get /auth/callback HTTP/1.1\r\n\r\n", std::nullopt},
      {"post", "POST /auth/callback?code=1 HTTP/1.1\r\n\r\n", std::nullopt},
      {"head", "HEAD /auth/callback HTTP/1.1\r\n\r\n", std::nullopt},
      {"absolute_form", "GET http://127.0.0.1:17654/auth/callback HTTP/1.1\r\n\r\n", std::nullopt},
      {"other_path", "GET / HTTP/1.1\r\n\r\n", std::nullopt},
      {"missing_target", "GET\r\n\r\n", std::nullopt},
      {"target_on_second_line", "GET\r\n/auth/callback\r\n", std::nullopt},
      {"empty_request", "", std::nullopt},
      {"only_line_feed", "\n", std::nullopt},
      {"nul_bytes", std::string(4096, '\0'), std::nullopt},
  };
  // Comparing optionals checks presence as well as value, so a refused row must yield nullopt, not
  // an empty string.
  for (const auto& c : cases) EXPECT_EQ(ls::callback_target(c.request), c.target) << c.name;
}

// The byte counts are pinned alongside the full texts. Both answers send Connection: close, and
// the success page is plain HTML with no script.
TEST(LoopbackResponses, ExactBytes) {
  EXPECT_EQ(ls::success_response.size(), 384u);
  EXPECT_EQ(ls::rejection_response.size(), 95u);
  EXPECT_EQ(ls::rejection_response,
            "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n\r\nNot Found");
  EXPECT_EQ(ls::success_response,
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n\r\n"
            "<!doctype html><html><head><meta charset=\"utf-8\"><title>Tallyvine</title></head><body "
            "style=\"font-family: system-ui; background: #0a0a0b; color: #f4f4f6; display: grid; min-height: 100vh; "
            "place-items: center;\"><main><h1>Autenticacion completada</h1><p>Ya puedes volver a "
            "Tallyvine.</p></main></body></html>");
}

// respond hands the target to the callback only for an accepted request and then returns the
// success answer. Refused requests, including an empty one, get the rejection and never reach the
// callback, so seen holds just the first target.
TEST(LoopbackResponses, CallbackBeforeSuccessOnly) {
  std::vector<std::string> seen;
  // The lambda captures seen by reference so that calls made inside respond land in this vector.
  auto record = [&](std::string t) { seen.push_back(std::move(t)); };
  EXPECT_EQ(ls::respond("GET /auth/callback?code=1 HTTP/1.1\r\n", record), ls::success_response);
  EXPECT_EQ(ls::respond("POST /auth/callback?code=2 HTTP/1.1\r\n", record), ls::rejection_response);
  EXPECT_EQ(ls::respond("", record), ls::rejection_response);
  EXPECT_EQ(seen, std::vector<std::string>{"/auth/callback?code=1"});
}

}  // namespace
