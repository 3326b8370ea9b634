// The window-state record: reading rules, the written form, the restore steps
// and which window events save.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tallyvine/window_state/window_state.hpp"

namespace ws = tallyvine::window_state;

namespace {

// expected is std::nullopt when parse must refuse the whole text.
struct ReadCase {
  const char* name;
  std::string text;
  std::optional<ws::PersistedWindowState> expected;
};

// gtest finds this operator through argument-dependent lookup and prints a failing case by its
// name instead of dumping its bytes.
std::ostream& operator<<(std::ostream& os, const ReadCase& c) { return os << c.name; }

// The fields are in the order width, height, x, y, maximized, the same order as the written form.
const ws::PersistedWindowState k1280{1280, 800, 312, 120, false};

std::vector<ReadCase> read_cases() {
  // Numbers must be plain integers in range. width and height must fit uint32, and x and y must
  // fit int32, so 1280.0, 1e3, 01280 and +1280 fail. -0 passes for x, which is signed, but fails
  // for height, which is unsigned. The object plus 127 arrays makes 128 levels and is accepted,
  // while 200 levels are refused. nul_in_white_space is 24 characters plus a NUL, length 25, so
  // the parser must read by size and not stop at the NUL.
  return {
      {"written_form", R"({"width":1280,"height":800,"x":312,"y":120,"maximized":false})", k1280},
      {"keys_in_other_order", R"({"maximized":false,"y":120,"x":312,"height":800,"width":1280})", k1280},
      {"white_space_around_and_inside",
       " \t\r\n{ \"width\" : 1280 ,\n\"height\":800,\"x\":312,\"y\":120,\"maximized\":false }\n ", k1280},
      {"extra_key_with_any_value",
       R"({"width":1280,"height":800,"monitor":{"a":[1,2.5e3,null,"x\u00e9"]},"x":312,"y":120,"maximized":false})",
       k1280},
      {"extra_key_repeated", R"({"z":1,"z":2,"width":1280,"height":800,"x":312,"y":120,"maximized":false})", k1280},
      {"array_form", R"([1280,800,312,120,false])", k1280},
      {"array_form_maximized", R"([1920,1080,-8,-8,true])", ws::PersistedWindowState{1920, 1080, -8, -8, true}},
      {"small_width_kept_as_read", R"({"width":500,"height":0,"x":0,"y":0,"maximized":false})",
       ws::PersistedWindowState{500, 0, 0, 0, false}},
      {"far_position", R"({"width":800,"height":700,"x":-30000,"y":40000,"maximized":true})",
       ws::PersistedWindowState{800, 700, -30000, 40000, true}},
      {"limits", R"({"width":4294967295,"height":0,"x":-2147483648,"y":2147483647,"maximized":true})",
       ws::PersistedWindowState{4294967295u, 0, INT32_MIN, INT32_MAX, true}},
      {"minus_zero_position", R"({"width":1,"height":1,"x":-0,"y":0,"maximized":false})",
       ws::PersistedWindowState{1, 1, 0, 0, false}},
      {"nesting_at_the_limit_inside_extra_key",
       R"({"width":1280,"height":800,"x":312,"y":120,"maximized":false,"z":)" + std::string(127, '[') +
           std::string(127, ']') + "}",
       k1280},
      {"key_written_with_escape", R"({"w\u0069dth":1280,"height":800,"x":312,"y":120,"maximized":false})", k1280},
      // Invalid documents.
      {"maximized_missing", R"({"width":1280,"height":800,"x":312,"y":120})", std::nullopt},
      {"width_fraction", R"({"width":1280.0,"height":800,"x":312,"y":120,"maximized":false})", std::nullopt},
      {"width_exponent", R"({"width":1e3,"height":800,"x":312,"y":120,"maximized":false})", std::nullopt},
      {"width_negative", R"({"width":-1,"height":800,"x":312,"y":120,"maximized":false})", std::nullopt},
      {"height_minus_zero", R"({"width":1,"height":-0,"x":312,"y":120,"maximized":false})", std::nullopt},
      {"width_too_big", R"({"width":4294967296,"height":800,"x":312,"y":120,"maximized":false})", std::nullopt},
      {"x_too_small", R"({"width":1,"height":800,"x":-2147483649,"y":120,"maximized":false})", std::nullopt},
      {"y_too_big", R"({"width":1,"height":800,"x":0,"y":2147483648,"maximized":false})", std::nullopt},
      {"width_as_string", R"({"width":"1280","height":800,"x":312,"y":120,"maximized":false})", std::nullopt},
      {"maximized_as_number", R"({"width":1280,"height":800,"x":312,"y":120,"maximized":0})", std::nullopt},
      {"maximized_null", R"({"width":1280,"height":800,"x":312,"y":120,"maximized":null})", std::nullopt},
      {"repeated_key", R"({"width":1280,"width":1280,"height":800,"x":312,"y":120,"maximized":false})", std::nullopt},
      {"trailing_text", R"({"width":1280,"height":800,"x":312,"y":120,"maximized":false}x)", std::nullopt},
      {"two_documents", R"({"width":1280,"height":800,"x":312,"y":120,"maximized":false}{})", std::nullopt},
      {"trailing_comma", R"({"width":1280,"height":800,"x":312,"y":120,"maximized":false,})", std::nullopt},
      {"leading_zero", R"({"width":01280,"height":800,"x":312,"y":120,"maximized":false})", std::nullopt},
      {"plus_sign", R"({"width":+1280,"height":800,"x":312,"y":120,"maximized":false})", std::nullopt},
      {"single_quotes", R"({'width':1280,"height":800,"x":312,"y":120,"maximized":false})", std::nullopt},
      {"array_of_four", R"([1280,800,312,120])", std::nullopt},
      {"array_of_six", R"([1280,800,312,120,false,1])", std::nullopt},
      {"array_wrong_order", R"([false,1280,800,312,120])", std::nullopt},
      {"unknown_key_with_broken_value", R"({"z":[1,,2],"width":1280,"height":800,"x":312,"y":120,"maximized":false})",
       std::nullopt},
      {"invalid_utf8_in_unknown_key",
       std::string(R"({"z":")") + "\xC3\x28" + R"(","width":1280,"height":800,"x":312,"y":120,"maximized":false})",
       std::nullopt},
      {"invalid_utf8_after_document", std::string(R"([1280,800,312,120,false])") + "\xFF", std::nullopt},
      {"byte_order_mark",
       "\xEF\xBB\xBF"
       R"([1280,800,312,120,false])",
       std::nullopt},
      {"lone_surrogate_escape", R"({"z":"\ud800","width":1280,"height":800,"x":312,"y":120,"maximized":false})",
       std::nullopt},
      {"raw_control_character_in_string",
       std::string(R"({"z":"a)") + "\x01" + R"(b","width":1280,"height":800,"x":312,"y":120,"maximized":false})",
       std::nullopt},
      {"nul_then_trailing_text", std::string(R"([1280,800,312,120,false])") + std::string("\0x", 2), std::nullopt},
      {"nul_in_white_space", std::string("[1280,800,312,120,false]\0", 25), std::nullopt},
      {"comment", R"([1280,800,312,120,false] /* x */)", std::nullopt},
      {"width_beyond_64_bits", R"({"width":18446744073709551616,"height":800,"x":312,"y":120,"maximized":false})",
       std::nullopt},
      {"x_far_below_64_bits", R"({"width":1,"height":800,"x":-9223372036854775809,"y":120,"maximized":false})",
       std::nullopt},
      {"field_value_is_object", R"({"width":{"v":1280},"height":800,"x":312,"y":120,"maximized":false})", std::nullopt},
      {"array_item_is_array", R"([1280,800,312,120,[false]])", std::nullopt},
      {"array_of_six_with_container", R"([1280,800,312,120,false,{}])", std::nullopt},
      {"nested_record_only", R"({"state":{"width":1280,"height":800,"x":312,"y":120,"maximized":false}})",
       std::nullopt},
      {"empty", "", std::nullopt},
      {"only_white_space", "  \n", std::nullopt},
      {"null_document", "null", std::nullopt},
      {"nesting_too_deep", std::string(200, '[') + std::string(200, ']'), std::nullopt},
  };
}

class ReadTable : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadTable, Parses) {
  const ReadCase& c = GetParam();
  auto got = ws::parse(c.text);
  // ASSERT stops the test when the outcomes differ, so *c.expected is only dereferenced when both
  // sides hold a value.
  ASSERT_EQ(got.has_value(), c.expected.has_value());
  if (got) {
    EXPECT_EQ(*got, *c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(WindowState, ReadTable, ::testing::ValuesIn(read_cases()),
                         [](const ::testing::TestParamInfo<ReadCase>& p) { return std::string(p.param.name); });

TEST(WindowStateWrite, CompactFormByteForByte) {
  // The written form has no white space and a fixed key order, and the extremes of the range are
  // printed as full decimals.
  EXPECT_EQ(ws::format(k1280), R"({"width":1280,"height":800,"x":312,"y":120,"maximized":false})");
  EXPECT_EQ(ws::format({4294967295u, 0, INT32_MIN, -1, true}),
            R"({"width":4294967295,"height":0,"x":-2147483648,"y":-1,"maximized":true})");
}

TEST(WindowStateWrite, WrittenFormReadsBack) {
  // The second record swaps the extremes of the first write test: width 0, height at the uint32
  // maximum, and x and y at opposite int32 ends.
  for (const ws::PersistedWindowState& s :
       {k1280, ws::PersistedWindowState{0, 4294967295u, INT32_MAX, INT32_MIN, true}}) {
    EXPECT_EQ(ws::parse(ws::format(s)), s);
  }
}

struct ClampCase {
  const char* name;
  std::uint32_t width, height, want_width, want_height;
};

TEST(WindowStateClamp, RaisesToMinimum) {
  // Each dimension is raised on its own, to at least 768 wide and 600 high. For example, {500,
  // 800} becomes {768, 800}, while 768×600 and anything larger stay unchanged.
  const ClampCase cases[] = {
      {"width_500", 500, 800, 768, 800}, {"height_0", 1280, 0, 1280, 600},    {"exactly_minimum", 768, 600, 768, 600},
      {"one_above", 769, 601, 769, 601}, {"full_hd", 1920, 1080, 1920, 1080},
  };
  for (const auto& c : cases) {
    // The cases run in a plain loop, so the trace labels each failure with its case name.
    SCOPED_TRACE(c.name);
    auto got = ws::clamp_to_minimum({c.width, c.height, 5, 6, true});
    // Position 5, 6 and maximized=true must pass through untouched. The extra parentheses keep the
    // braced commas from splitting the macro arguments.
    EXPECT_EQ(got, (ws::PersistedWindowState{c.want_width, c.want_height, 5, 6, true}));
  }
}

}  // namespace
