/*
 * Stands in for a real window in placement tests: each setter appends a readable line such as
 * "size 1000x700" to calls and reports failure only when its fail flag is set. Each query returns
 * its optional field as is, so a test resets a field to model a failed query. Defaults describe a
 * 1280x800 window at 10,20, not maximized.
 */
#pragma once
// A window that records what placement persistence does to it and answers its
// queries from fields the test sets.
#include <optional>
#include <string>
#include <vector>

#include "tallyvine/window_state/window_state.hpp"

namespace tallyvine::window_state::testing {

class FakeWindow : public StateWindow {
 public:
  // Setter calls in the order they were made; tests compare the whole list against an expected
  // one, so order and exact text both matter.
  std::vector<std::string> calls;
  bool fail_size = false, fail_position = false, fail_maximize = false;
  std::optional<Size> size{Size{1280, 800}};
  std::optional<Position> position{Position{10, 20}};
  std::optional<bool> maximized{false};

  bool set_inner_size(Size s) override {
    calls.push_back("size " + std::to_string(s.width) + "x" + std::to_string(s.height));
    return !fail_size;
  }
  bool set_outer_position(Position p) override {
    calls.push_back("position " + std::to_string(p.x) + "," + std::to_string(p.y));
    return !fail_position;
  }
  bool maximize() override {
    calls.emplace_back("maximize");
    return !fail_maximize;
  }
  std::optional<Size> inner_size() override { return size; }
  std::optional<Position> outer_position() override { return position; }
  std::optional<bool> is_maximized() override { return maximized; }
};

}  // namespace tallyvine::window_state::testing
