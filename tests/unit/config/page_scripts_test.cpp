#include <gtest/gtest.h>

#include <vector>

#include "page_scripts.hpp"

namespace {

namespace scripts = tallyvine::shell::scripts;

TEST(PageScripts, ChannelSchemeJoinsThePolicy) {
  struct Case {
    const char* name;
    const char* policy;
    const char* expected;
  } cases[] = {
      {"connect-src gets it", "default-src 'self'; connect-src 'self' https://a;",
       "default-src 'self'; connect-src 'self' https://a tvipc:;"},
      {"default-src when no connect-src", "default-src 'self'; img-src *;", "default-src 'self' tvipc:; img-src *;"},
      {"neither: unchanged", "img-src *;", "img-src *;"},
      {"a directive name inside a source is not a directive", "script-src https://connect-src.example; connect-src 'self';",
       "script-src https://connect-src.example; connect-src 'self' tvipc:;"},
  };
  for (const auto& c : cases) EXPECT_EQ(scripts::with_channel(c.policy), c.expected) << c.name;
}

TEST(PageScripts, BridgeCarriesKeyOnlyForTrustedOrigins) {
  std::vector<std::string> trusted = {"http://127.0.0.1:17600", "https://app.tallyvine.com"};
  const std::string text = scripts::bridge("k3y", trusted);
  EXPECT_NE(text.find(R"(["http://127.0.0.1:17600","https://app.tallyvine.com"])"), std::string::npos);
  EXPECT_NE(text.find(R"(trusted.includes(window.location.origin) ? "k3y" : "")"), std::string::npos);
}

TEST(PageScripts, DispatchQuotesTheEventName) {
  EXPECT_EQ(scripts::dispatch_event("a\"b", "{\"x\":1}"),
            "window.__TALLYVINE_DISPATCH__ && window.__TALLYVINE_DISPATCH__(\"a\\\"b\", {\"x\":1});");
}

}  // namespace
