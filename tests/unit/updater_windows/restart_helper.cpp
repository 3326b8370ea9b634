// A stand-in for the installed program in the restart tests: it writes the
// arguments it was started with, as its C runtime splits them, one a line,
// into "marker" beside itself, then ends.
#include <windows.h>

#include <shellapi.h>

#include <filesystem>
#include <fstream>
#include <string>

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv) return 1;
  std::wstring self(32768, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  const std::filesystem::path folder = std::filesystem::path(self).parent_path();
  std::string text;
  for (int i = 1; i < argc; ++i) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string arg(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, arg.data(), n, nullptr, nullptr);
    arg.pop_back();  // the terminating NUL
    text += arg + "\n";
  }
  LocalFree(argv);
  // Written whole under another name first, so the test never reads half of it.
  {
    std::ofstream out(folder / L"marker.part", std::ios::binary);
    out << "started\n" << text;
    if (!out) return 1;
  }
  return MoveFileExW((folder / L"marker.part").c_str(), (folder / L"marker").c_str(), MOVEFILE_REPLACE_EXISTING) ? 0
                                                                                                                 : 1;
}
