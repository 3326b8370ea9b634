// The operation table against the application's grant: a name granted without
// a row, or an operation the shell carries out without a grant, is a fault
// (config.cpp refuses to compile in both cases; this names the operation).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string_view>

#include <tallyvine/lib/config.hpp>
#include <tallyvine/shell/operations.hpp>

namespace {

namespace shell = tallyvine::shell;

struct Row {
  std::string_view name;
  bool handled = false;
  shell::Scope scope = shell::Scope::none;
};

// The table read at compile time, so this test needs none of the facilities.
constexpr auto rows = [] {
  std::array<Row, shell::operation_table().size()> out{};
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto& op = shell::operation_table()[i];
    out[i] = {op.name, op.available, op.scope};
  }
  return out;
}();

const Row* row_of(std::string_view name) {
  auto it = std::ranges::find(rows, name, &Row::name);
  return it == rows.end() ? nullptr : &*it;
}

bool granted(std::string_view name) { return std::ranges::binary_search(tallyvine::lib::granted_operations(), name); }

TEST(OperationTable, EveryGrantedNameHasARow) {
  for (auto name : tallyvine::lib::granted_operations()) EXPECT_NE(row_of(name), nullptr) << name;
}

TEST(OperationTable, EveryHandledOperationIsGranted) {
  for (const Row& r : rows) {
    if (r.handled) {
      EXPECT_TRUE(granted(r.name)) << r.name;
    }
  }
}

TEST(OperationTable, LookupFindsExactNamesOnly) {
  struct Case {
    std::string_view name;
    bool found;
    bool handled;
  };
  constexpr Case cases[] = {
      {"app.version", true, true},
      {"fs.write_file", true, true},
      {"menu.append", true, false},
      {"window.activity_id", true, false},
      {"window.set_title", false, false},
      {"dialog.confirm", false, false},
      {"app.version ", false, false},
      {"app", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    const Row* r = row_of(c.name);
    EXPECT_EQ(r != nullptr, c.found) << c.name;
    if (r) {
      EXPECT_EQ(r->handled, c.handled) << c.name;
    }
  }
}

// Operations that act on something outside the shell carry the scope they
// check; everything else has none.
TEST(OperationTable, ScopedOperations) {
  struct Case {
    std::string_view name;
    shell::Scope scope;
  };
  constexpr Case cases[] = {
      {"fs.write_file", shell::Scope::file_write}, {"http.fetch", shell::Scope::fetch},
      {"opener.open_url", shell::Scope::open},     {"path.resolve", shell::Scope::none},
      {"dialog.save", shell::Scope::none},
  };
  for (const auto& c : cases) {
    const Row* r = row_of(c.name);
    ASSERT_NE(r, nullptr) << c.name;
    EXPECT_EQ(r->scope, c.scope) << c.name;
  }
  for (const Row& r : rows) {
    if (r.scope != shell::Scope::none) {
      EXPECT_TRUE(granted(r.name)) << r.name;
    }
  }
}

}  // namespace
