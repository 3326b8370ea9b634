// The Windows program's entry. This build answers --version and checks for the
// WebView2 runtime; the window with its webview is the next piece of the
// backend, so with a runtime present it says so and ends.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>
#include <string_view>

#include <tallyvine/settings.hpp>
#include <tallyvine/win32/runtime.hpp>

#ifndef TALLYVINE_VERSION
#error "TALLYVINE_VERSION must be defined by the build"
#endif

namespace {

// A program of the GUI subsystem has no console of its own: when started from
// one without redirection, --version writes to the console it was started from.
void attach_parent_console() {
  if (GetStdHandle(STD_OUTPUT_HANDLE) != nullptr) return;
  if (AttachConsole(ATTACH_PARENT_PROCESS)) {
    std::freopen("CONOUT$", "w", stdout);
    std::freopen("CONOUT$", "w", stderr);
  }
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  bool version = false;
  for (int i = 1; argv && i < argc; ++i) version = version || std::wstring_view(argv[i]) == L"--version";
  LocalFree(argv);
  attach_parent_console();
  if (version) {
    std::printf("%.*s %s\n", static_cast<int>(tallyvine::settings::product_name.size()),
                tallyvine::settings::product_name.data(), TALLYVINE_VERSION);
    return 0;
  }

  const tallyvine::win32::RuntimeCheck runtime = tallyvine::win32::check_runtime();
  if (!runtime.installed) {
    std::fprintf(stderr, "%s\n", tallyvine::win32::runtime_missing_message(runtime).c_str());
    std::fflush(stderr);
    MessageBoxW(nullptr, tallyvine::win32::runtime_missing_text.data(), tallyvine::win32::runtime_missing_title.data(),
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    return 1;
  }
  std::fprintf(stderr, "failed to start: the Windows window is not part of this build yet (WebView2 %ls found)\n",
               runtime.version.c_str());
  return 1;
}
