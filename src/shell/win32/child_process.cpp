#include "tallyvine/win32/child_process.hpp"

#include <windows.h>

#include <cwchar>
#include <string_view>

#include "tallyvine/win32/command_line.hpp"
#include "tallyvine/win32/text.hpp"

namespace tallyvine::win32 {

std::optional<std::filesystem::path> find_on_path(const std::wstring& name) {
  if (name.empty() || name.find_first_of(L"\\/:") != std::wstring::npos) return std::nullopt;
  std::filesystem::path file(name);
  if (!file.has_extension()) file += L".exe";
  const DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring path(size, L'\0');
  path.resize(GetEnvironmentVariableW(L"PATH", path.data(), size));
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(L';', start);
    if (end == std::wstring::npos) end = path.size();
    std::wstring entry = path.substr(start, end - start);
    start = end + 1;
    // A PATH entry may be quoted when it holds a semicolon.
    if (entry.size() >= 2 && entry.front() == L'"' && entry.back() == L'"') entry = entry.substr(1, entry.size() - 2);
    const std::filesystem::path folder(entry);
    if (entry.empty() || !folder.is_absolute()) continue;
    std::error_code ec;
    const std::filesystem::path candidate = folder / file;
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

std::wstring environment_block(const Environment& extra) {
  const auto same_name = [](std::wstring_view entry, const std::wstring& name) {
    return entry.size() > name.size() && entry[name.size()] == L'=' &&
           CompareStringOrdinal(entry.data(), static_cast<int>(name.size()), name.data(), static_cast<int>(name.size()),
                                TRUE) == CSTR_EQUAL;
  };
  std::wstring block;
  if (wchar_t* current = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = current; *entry; entry += std::wcslen(entry) + 1) {
      const std::wstring_view text(entry);
      bool replaced = false;
      for (const auto& [name, value] : extra) replaced = replaced || same_name(text, name);
      if (replaced) continue;
      block.append(text);
      block += L'\0';
    }
    FreeEnvironmentStringsW(current);
  }
  for (const auto& [name, value] : extra) {
    block += name;
    block += L'=';
    block += value;
    block += L'\0';
  }
  block += L'\0';
  return block;
}

std::expected<unsigned long, std::string> run_and_wait(const std::vector<std::wstring>& argv,
                                                       std::chrono::milliseconds limit, const Environment& extra) {
  if (argv.empty()) return std::unexpected(error_text(ERROR_INVALID_PARAMETER));
  std::filesystem::path program(argv.front());
  if (!program.is_absolute()) {
    auto found = find_on_path(argv.front());
    if (!found) return std::unexpected(error_text(ERROR_FILE_NOT_FOUND));
    program = *found;
  }
  std::wstring line = command_line(argv);
  std::wstring environment = environment_block(extra);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE,
                      CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, environment.data(), nullptr, &startup, &process))
    return std::unexpected(error_text(GetLastError()));
  CloseHandle(process.hThread);
  if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  return code;
}

}  // namespace tallyvine::win32
