// The Windows program's entry: the command line as UTF-8, standard output on
// the console it was started from, then the same start-up as on Linux.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include <tallyvine/lib/run.hpp>
#include <tallyvine/win32/text.hpp>

namespace {

// A program of the GUI subsystem has no console of its own: when started from
// one without redirection, --version and --help write to the console it was
// started from.
void attach_parent_console() {
  if (GetStdHandle(STD_OUTPUT_HANDLE) != nullptr) return;
  if (AttachConsole(ATTACH_PARENT_PROCESS)) {
    std::freopen("CONOUT$", "w", stdout);
    std::freopen("CONOUT$", "w", stderr);
  }
}

}  // namespace

int main() {
  // The C runtime's argv is in the ANSI code page; the wide command line
  // carries every character, and the program speaks UTF-8 inside.
  int argc = 0;
  wchar_t** wide_argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> args;
  for (int i = 0; wide_argv && i < argc; ++i) args.push_back(tallyvine::win32::narrow(wide_argv[i]));
  LocalFree(wide_argv);
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  attach_parent_console();
  const int code = tallyvine::lib::run(static_cast<int>(args.size()), argv.data());
  std::fflush(stdout);
  std::fflush(stderr);
  return code;
}
