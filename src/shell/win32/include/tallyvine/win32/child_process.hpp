#pragma once
// Starting a helper program on Windows from an argument vector, as the
// kitchen ticket's print step does with PowerShell: no command interpreter
// reads the arguments, no handle of ours is inherited, and no console window
// shows.
#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tallyvine::win32 {

// The program that `name` (without a folder; ".exe" is added when it has no
// extension) names on PATH: the first absolute PATH entry that holds it.
// Relative entries and the current folder are not searched, so a folder the
// program was started from cannot plant a "powershell.exe" of its own.
std::optional<std::filesystem::path> find_on_path(const std::wstring& name);

using Environment = std::vector<std::pair<std::wstring, std::wstring>>;

// Runs argv[0], found with find_on_path unless it is an absolute path, with
// the command line that command_line() makes of `argv` and this process's
// environment plus (or with replaced) the variables of `extra`, and waits for
// it to end. Its exit status, or the system's description of the error when it
// could not be started. A program still running after `limit` is terminated
// and reported with status 1.
std::expected<unsigned long, std::string> run_and_wait(const std::vector<std::wstring>& argv,
                                                       std::chrono::milliseconds limit, const Environment& extra = {});

// This process's environment block with the variables of `extra` set: the
// block CreateProcessW takes (each "name=value" ends with a NUL, and one more
// NUL ends the block). Names compare without regard to case, as Windows
// compares them.
std::wstring environment_block(const Environment& extra);

}  // namespace tallyvine::win32
