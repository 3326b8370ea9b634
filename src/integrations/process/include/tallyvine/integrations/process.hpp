#pragma once
// Starting a helper program from an argument vector, never through a command
// interpreter, and waiting for it. Used by the external URL opener (xdg-open)
// and ticket printing (lp).
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tallyvine::integrations::process {

// Runs argv[0] (looked up on PATH when it has no slash) with the arguments as
// given, standard input from /dev/null, no descriptor of ours beyond standard
// output and error inherited, and waits for it to end. Returns its exit status
// (128 + the signal number when a signal ended it), or the operating system's
// description of the error when it could not be started.
std::expected<int, std::string> run_and_wait(const std::vector<std::string>& argv);

#ifdef _WIN32
// UTF-8 text as the wide text the Windows API takes.
std::wstring widen(std::string_view utf8);
// The system's description of a Windows error code, in UTF-8, without the
// trailing line break.
std::string system_message(unsigned long code);
#endif

}  // namespace tallyvine::integrations::process
