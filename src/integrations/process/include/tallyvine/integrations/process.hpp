#pragma once
// Starting a helper program from an argument vector, never through a command
// interpreter, and waiting for it. Used by the external URL opener (xdg-open)
// and ticket printing (lp).
#include <expected>
#include <string>
#include <vector>

namespace tallyvine::integrations::process {

// Runs argv[0] (looked up on PATH when it has no slash) with the arguments as
// given, standard input from /dev/null, no descriptor of ours beyond standard
// output and error inherited, and waits for it to end. Returns its exit status
// (128 + the signal number when a signal ended it), or the operating system's
// description of the error when it could not be started.
std::expected<int, std::string> run_and_wait(const std::vector<std::string>& argv);

}  // namespace tallyvine::integrations::process
