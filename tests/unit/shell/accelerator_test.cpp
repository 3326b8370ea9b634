// Menu accelerators read into modifiers and a key.
#include <gtest/gtest.h>

#include <tallyvine/shell/accelerator.hpp>

namespace {

using tallyvine::shell::parse_accelerator;

TEST(Accelerator, Table) {
  struct Case {
    const char* text;
    bool valid;
    bool control, shift, alt, super;
    const char* key;
  };
  const Case cases[] = {
      {"CmdOrCtrl+Shift+M", true, true, true, false, false, "m"},
      {"commandorcontrol+q", true, true, false, false, false, "q"},
      {"Ctrl+Alt+Delete", true, true, false, true, false, "Delete"},
      {"Option+Super+Tab", true, false, false, true, true, "Tab"},
      {"Meta+Cmd+Command+Esc", true, false, false, false, true, "Escape"},
      {"CmdOrCtrl++", true, true, false, false, false, "plus"},
      {"CmdOrCtrl+-", true, true, false, false, false, "minus"},
      {"CmdOrCtrl+,", true, true, false, false, false, "comma"},
      {"Shift+Enter", true, false, true, false, false, "Return"},
      {"Control+Space", true, true, false, false, false, "space"},
      {"Ctrl+Backspace", true, true, false, false, false, "BackSpace"},
      {"F5", true, false, false, false, false, "F5"},
      {"Ctrl+F11", true, true, false, false, false, "F11"},
      {"Ctrl+Hyper+K", false, false, false, false, false, ""},
      {"Ctrl+", false, false, false, false, false, ""},
      {"", false, false, false, false, false, ""},
  };
  for (const auto& c : cases) {
    auto a = parse_accelerator(c.text);
    ASSERT_EQ(a.has_value(), c.valid) << c.text;
    if (!a) continue;
    EXPECT_EQ(a->control, c.control) << c.text;
    EXPECT_EQ(a->shift, c.shift) << c.text;
    EXPECT_EQ(a->alt, c.alt) << c.text;
    EXPECT_EQ(a->super, c.super) << c.text;
    EXPECT_EQ(a->key, c.key) << c.text;
  }
}

}  // namespace
