#include "tallyvine/win32/command_line.hpp"

namespace tallyvine::win32 {
namespace {

void append_quoted(std::wstring& line, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

}  // namespace

std::wstring command_line(const std::vector<std::wstring>& argv) {
  std::wstring line;
  for (const std::wstring& arg : argv) {
    if (!line.empty()) line += L' ';
    append_quoted(line, arg);
  }
  return line;
}

std::vector<std::wstring> powershell_print_argv() {
  return {L"powershell", L"-NoProfile", L"-Command",
          std::wstring(L"Start-Process -FilePath $env:") + powershell_print_variable +
              L" -Verb Print -WindowStyle Hidden"};
}

}  // namespace tallyvine::win32
