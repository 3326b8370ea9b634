#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <page_bridge_scripts.hpp>
#include <tallyvine/shell/json.hpp>

#include "page_scripts.hpp"

namespace {

namespace scripts = tallyvine::shell::scripts;
using tallyvine::shell::Json;
using tallyvine::shell::parse_json;

// The settings a compiled script is called with, read back from the text the
// shell injects: the script, then its one argument. nullopt when the text is
// not the script called with one JSON value.
std::optional<Json> settings_of(std::string_view text, std::string_view script) {
  if (!text.starts_with(script)) return std::nullopt;
  text.remove_prefix(script.size());
  if (!text.starts_with("(") || !text.ends_with(");\n")) return std::nullopt;
  return parse_json(text.substr(1, text.size() - 4));
}

TEST(PageScripts, EachScriptIsCalledWithItsSettingsAsOneJsonValue) {
  // Origins, the key and the policy come from settings and the process; each
  // must reach its script as data, whatever characters it holds.
  const std::vector<std::string> trusted = {"http://127.0.0.1:17600", "https://a\"+alert(1)+\".example"};
  const scripts::CallLimit limits[] = {{"fs.write_file", 1024}, {"http.fetch", std::size_t{16} * 1024 * 1024}};
  const std::string policy = "default-src 'self'\"); alert(1); //</script>\u2028";
  struct Case {
    const char* name;
    std::string text;
    std::string_view script;
    Json settings;
  };
  const Case cases[] = {
      {"page API", scripts::page_api(trusted), scripts::compiled::page_api, Json::parse(R"({"origins":[
        "http://127.0.0.1:17600", "https://a\"+alert(1)+\".example"]})")},
      {"isolated bridge", scripts::isolated_bridge("k\"3y\\", trusted, limits, 64, 8),
       scripts::compiled::isolated_bridge,
       Json::parse(R"({"origins":["http://127.0.0.1:17600","https://a\"+alert(1)+\".example"],"key":"k\"3y\\",
        "handler":"tallyvine","limits":{"fs.write_file":1024,"http.fetch":16777216},"defaultLimit":64,"maxInFlight":8})")},
      {"development policy", scripts::development_csp(policy), scripts::compiled::development_csp,
       Json{{"policy", policy}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto settings = settings_of(c.text, c.script);
    ASSERT_TRUE(settings.has_value());
    EXPECT_EQ(*settings, c.settings);
  }
}

TEST(PageScripts, ScriptsWithoutSettingsAreCalledWithoutArguments) {
  const std::pair<std::string, std::string_view> cases[] = {
      {scripts::opener(), scripts::compiled::opener},
      {scripts::notifications(), scripts::compiled::notifications},
  };
  for (const auto& [text, script] : cases) EXPECT_EQ(text, std::string(script) + "();\n");
}

TEST(PageScripts, ThePageApiDefinesWhatTheDispatchCalls) {
  EXPECT_EQ(scripts::dispatch_event("a\"b", "{\"x\":1}"),
            "window.__TALLYVINE_DISPATCH__ && window.__TALLYVINE_DISPATCH__(\"a\\\"b\", {\"x\":1});");
  EXPECT_NE(scripts::compiled::page_api.find("__TALLYVINE_DISPATCH__"), std::string_view::npos);
}

TEST(PageScripts, NoConnectionPageEscapesTheAddress) {
  const std::string page = scripts::no_connection_page("https://app.example/pos?a=1&b=\"><script>x</script>",
                                                       "http://127.0.0.1:17600/login");
  EXPECT_EQ(page.find("<script>x"), std::string::npos);
  EXPECT_NE(page.find("https://app.example/pos?a=1&amp;b=&quot;&gt;&lt;script&gt;x&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(page.find(R"(href="http://127.0.0.1:17600/login")"), std::string::npos);
  EXPECT_NE(page.find("Reintentar"), std::string::npos);
}

}  // namespace
