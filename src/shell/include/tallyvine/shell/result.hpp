#pragma once
// The error type of the shell. Everything that can fail returns a Result; no
// exception crosses a platform callback.
#include <expected>
#include <string>
#include <utility>

namespace tallyvine::shell {

struct Error {
  std::string message;
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) { return std::unexpected<Error>(Error{std::move(message)}); }

}  // namespace tallyvine::shell
