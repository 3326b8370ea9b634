#include <gtest/gtest.h>

#include <tallyvine/shell/json.hpp>

namespace {

using tallyvine::shell::Json;

TEST(Json, RoundTrips) {
  struct Case {
    const char* text;
    const char* dumped;
  } cases[] = {
      {"null", "null"},
      {" true ", "true"},
      {"-12", "-12"},
      {"1.5e3", "1500"},
      {"0.25", "0.25"},
      {R"("a\"b\\c\n\u00e9\ud83d\ude00")", "\"a\\\"b\\\\c\\n\xc3\xa9\xf0\x9f\x98\x80\""},
      {R"({"b":1,"a":[true,null,"x"]})", R"({"b":1,"a":[true,null,"x"]})"},
      {"[]", "[]"},
      {"{}", "{}"},
  };
  for (const auto& c : cases) {
    auto j = Json::parse(c.text);
    ASSERT_TRUE(j) << c.text;
    EXPECT_EQ(j->dump(), c.dumped) << c.text;
  }
}

TEST(Json, RejectsMalformed) {
  const char* cases[] = {"", "{", "[1,]", "{\"a\"}", "tru", "01x", "\"\x01\"", "[1] 2", "{'a':1}", "\"\\x\""};
  for (const char* c : cases) EXPECT_FALSE(Json::parse(c)) << c;
}

TEST(Json, RefusesDeepNesting) {
  std::string deep(10000, '[');
  EXPECT_FALSE(Json::parse(deep));
}

TEST(Json, QuotesLineSeparatorsForScripts) {
  EXPECT_EQ(tallyvine::shell::json_quote("a\xE2\x80\xA8z\xE2\x80\xA9</script>"), "\"a\\u2028z\\u2029</script>\"");
}

TEST(Json, MemberLookups) {
  auto j = *Json::parse(R"({"s":"x","n":2,"b":false,"o":{}})");
  EXPECT_EQ(j.string_at("s"), "x");
  EXPECT_EQ(j.number_at("n"), 2);
  EXPECT_EQ(j.bool_at("b"), false);
  EXPECT_FALSE(j.string_at("n"));
  EXPECT_FALSE(j.string_at("missing"));
}

}  // namespace
