#pragma once
// One admitted page call, as the facility functions of the operation table
// receive it. The permission check has run; a scoped operation checks its
// scope itself, right before it acts. `done` must be called exactly once.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tallyvine/shell/builder.hpp>
#include <tallyvine/shell/json.hpp>
#include <tallyvine/shell/operations.hpp>
#include <tallyvine/shell/window.hpp>

#include "shell.hpp"

namespace tallyvine::shell {

struct OperationCall {
  core::Shell& shell;
  Window& window;  // the caller's window
  std::string_view name;
  const Json& args;
  CommandDone done;

  void ok(Json value = {}) { done(CommandResult(std::move(value))); }
  void error(std::string text) { done(std::unexpected(std::move(text))); }
};

namespace core {

// The strings of the array member `key`; other values are skipped.
std::vector<std::string> string_list(const Json& args, std::string_view key);

}  // namespace core

}  // namespace tallyvine::shell
