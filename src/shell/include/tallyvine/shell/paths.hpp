#pragma once
// POSIX path operations offered to pages. Pure text functions.
#include <span>
#include <string>
#include <string_view>

namespace tallyvine::shell::paths {

std::string basename(std::string_view path, std::string_view ext = {});
std::string dirname(std::string_view path);
std::string extname(std::string_view path);  // without the dot; empty when none
bool is_absolute(std::string_view path);
std::string normalize(std::string_view path);  // collapses ".", ".." and repeated "/"
std::string join(std::span<const std::string> parts);
// Resolves `parts` right to left until an absolute path results, starting at `cwd`.
std::string resolve(std::string_view cwd, std::span<const std::string> parts);

}  // namespace tallyvine::shell::paths
