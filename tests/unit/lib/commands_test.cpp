// Argument decoding of the two application commands.
#include <gtest/gtest.h>

#include <tallyvine/lib/commands.hpp>

namespace {

using tallyvine::shell::Json;

// The parse result is dereferenced without a check, so every case text here must be valid JSON.
Json parse(const char* text) { return *tallyvine::shell::parse_json(text); }

// The decoder returns either the url string or an error message. A blank url and extra keys are
// accepted, so any judgement of the value is left to the command. A missing key, or arguments that
// are not an object, produce an error naming `url`. A present url of the wrong type, including
// null, produces "expected a string".
TEST(Commands, OpenExternalUrlArguments) {
  struct Case {
    const char* name;
    const char* args;
    bool ok;
    const char* value_or_error_part;
  } cases[] = {
      {"a string", R"({"url":"https://example.com"})", true, "https://example.com"},
      {"blank is decoded (the command decides)", R"({"url":"  "})", true, "  "},
      {"extra keys ignored", R"({"url":"mailto:x","other":1})", true, "mailto:x"},
      {"missing", R"({})", false, "`url`"},
      {"a number", R"({"url":5})", false, "expected a string"},
      {"null", R"({"url":null})", false, "expected a string"},
      {"not an object", R"("https://example.com")", false, "`url`"},
  };
  for (const auto& c : cases) {
    auto r = tallyvine::lib::decode_open_external_url(parse(c.args));
    // ASSERT stops the row here, so the next line never reads the value of an error result or the
    // error of a value.
    ASSERT_EQ(r.has_value(), c.ok) << c.name;
    // Error rows match only a fragment of the message, so its wording can change around that
    // fragment.
    if (c.ok) EXPECT_EQ(*r, c.value_or_error_part) << c.name;
    else EXPECT_NE(r.error().find(c.value_or_error_part), std::string::npos) << c.name << ": " << r.error();
  }
}

// The payload is accepted either as an object with string tracking_code and content, ignoring
// other keys, or as an array of exactly two strings. Anything else fails: a missing payload,
// missing or non-string content, arrays of one or three items, a non-string item, or a bare
// string.
TEST(Commands, KitchenTicketArguments) {
  struct Case {
    const char* name;
    const char* args;
    bool ok;
  } cases[] = {
      {"object", R"({"payload":{"tracking_code":"A-1","content":"2x café"}})", true},
      {"object with other keys", R"({"payload":{"content":"x","tracking_code":"B","printer":"k"}})", true},
      {"array of two strings", R"({"payload":["A-1","2x café"]})", true},
      {"missing payload", R"({})", false},
      {"missing content", R"({"payload":{"tracking_code":"A"}})", false},
      {"content a number", R"({"payload":{"tracking_code":"A","content":3}})", false},
      {"array of one", R"({"payload":["A"]})", false},
      {"array of three", R"({"payload":["A","b","c"]})", false},
      {"array with a number", R"({"payload":["A",1]})", false},
      {"a string", R"({"payload":"A"})", false},
  };
  for (const auto& c : cases) {
    auto r = tallyvine::lib::decode_print_restaurant_kitchen_ticket(parse(c.args));
    EXPECT_EQ(r.has_value(), c.ok) << c.name;
    // Any successful decode must carry both fields non-empty.
    if (r) {
      EXPECT_FALSE(r->tracking_code.empty()) << c.name;
      EXPECT_FALSE(r->content.empty()) << c.name;
    }
  }
  // In the array form, position 0 becomes tracking_code and position 1 becomes content.
  auto r = tallyvine::lib::decode_print_restaurant_kitchen_ticket(parse(R"({"payload":["A-1","2x café"]})"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->tracking_code, "A-1");
  EXPECT_EQ(r->content, "2x café");
}

// The command list is built from an empty argument, and its order is fixed: open_external_url
// first, then the kitchen ticket command.
TEST(Commands, ExactlyTheTwoCommands) {
  auto commands = tallyvine::lib::app_commands({});
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].name, "open_external_url");
  EXPECT_EQ(commands[1].name, "print_restaurant_kitchen_ticket");
}

}  // namespace
