#include <gtest/gtest.h>

#include <tallyvine/shell/json.hpp>

namespace {

using tallyvine::shell::dump;
using tallyvine::shell::Json;
using tallyvine::shell::parse_json;

TEST(Json, KeepsTheKeyOrderAPageSent) {
  auto j = parse_json(R"({"b":1,"a":[true,null,"x"]})");
  ASSERT_TRUE(j);
  EXPECT_EQ(dump(*j), R"({"b":1,"a":[true,null,"x"]})");
}

TEST(Json, RefusesMalformedAndTrailingText) {
  const char* cases[] = {"", "{", "[1,]", "{\"a\"}", "tru", "01x", "\"\x01\"", "[1] 2", "{'a':1}", "\"\\x\""};
  for (const char* c : cases) EXPECT_FALSE(parse_json(c)) << c;
}

TEST(Json, RefusesDeepNestingBeforeBuildingIt) {
  EXPECT_FALSE(parse_json(std::string(100000, '[')));
  std::string ok = std::string(tallyvine::shell::max_json_depth, '[') +
                   std::string(tallyvine::shell::max_json_depth, ']');
  EXPECT_TRUE(parse_json(ok));
  EXPECT_FALSE(parse_json("[" + ok + "]"));
}

TEST(Json, WritesInvalidUtf8AsReplacementInsteadOfThrowing) {
  EXPECT_EQ(dump(Json("a\xff"
                      "b")),
            "\"a\xEF\xBF\xBD"
            "b\"");
}

TEST(Json, QuotesLineSeparatorsForScripts) {
  EXPECT_EQ(tallyvine::shell::json_quote("a\xE2\x80\xA8z\xE2\x80\xA9</script>"), "\"a\\u2028z\\u2029</script>\"");
}

TEST(Json, MemberLookupsAreTyped) {
  auto j = *parse_json(R"({"s":"x","n":2,"b":false,"o":{}})");
  EXPECT_EQ(tallyvine::shell::string_at(j, "s"), "x");
  EXPECT_EQ(tallyvine::shell::number_at(j, "n"), 2);
  EXPECT_EQ(tallyvine::shell::bool_at(j, "b"), false);
  EXPECT_FALSE(tallyvine::shell::string_at(j, "n"));
  EXPECT_FALSE(tallyvine::shell::string_at(j, "missing"));
  EXPECT_FALSE(tallyvine::shell::string_at(Json::array(), "s"));
}

}  // namespace
