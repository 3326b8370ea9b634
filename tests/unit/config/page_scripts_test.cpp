#include <gtest/gtest.h>

#include <vector>

#include "page_scripts.hpp"

namespace {

namespace scripts = tallyvine::shell::scripts;

TEST(PageScripts, IsolatedBridgeQuotesWhatItEmbeds) {
  // Settings and names end up inside a script; each is a JSON literal there,
  // never script text.
  std::vector<std::string> trusted = {"http://127.0.0.1:17600", "https://a\"+alert(1)+\".example"};
  const scripts::CallLimit limits[] = {{"fs.write_file", 1024}};
  const std::string text = scripts::isolated_bridge("k\"3y", trusted, limits, 64, 8);
  EXPECT_NE(text.find(R"(["http://127.0.0.1:17600","https://a\"+alert(1)+\".example"])"), std::string::npos);
  EXPECT_NE(text.find(R"(const key = "k\"3y";)"), std::string::npos);
  EXPECT_NE(text.find(R"({"fs.write_file":1024})"), std::string::npos);
}

TEST(PageScripts, NoConnectionPageEscapesTheAddress) {
  const std::string page = scripts::no_connection_page("https://app.example/pos?a=1&b=\"><script>x</script>",
                                                       "http://127.0.0.1:17600/login");
  EXPECT_EQ(page.find("<script>x"), std::string::npos);
  EXPECT_NE(page.find("https://app.example/pos?a=1&amp;b=&quot;&gt;&lt;script&gt;x&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(page.find(R"(href="http://127.0.0.1:17600/login")"), std::string::npos);
  EXPECT_NE(page.find("Reintentar"), std::string::npos);
}

TEST(PageScripts, DispatchQuotesTheEventName) {
  EXPECT_EQ(scripts::dispatch_event("a\"b", "{\"x\":1}"),
            "window.__TALLYVINE_DISPATCH__ && window.__TALLYVINE_DISPATCH__(\"a\\\"b\", {\"x\":1});");
}

}  // namespace
