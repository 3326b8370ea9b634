#include "tallyvine/win32/scheme.hpp"

#include <windows.h>

#include "tallyvine/win32/text.hpp"

namespace tallyvine::win32 {

std::vector<RegistryValue> scheme_values(std::wstring_view scheme, std::wstring_view identifier,
                                         std::wstring_view executable) {
  const std::wstring key = L"Software\\Classes\\" + std::wstring(scheme);
  const std::wstring exe(executable);
  return {
      {key, L"", L"URL:" + std::wstring(identifier) + L" protocol"},
      {key, L"URL Protocol", L""},
      {key + L"\\DefaultIcon", L"", exe + L",0"},
      {key + L"\\shell\\open\\command", L"", L"\"" + exe + L"\" \"%1\""},
  };
}

std::wstring executable_path() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  // A program started through an extended-length path reports it that way; the
  // registry's command line needs the plain form that the shell can start.
  if (path.starts_with(LR"(\\?\UNC\)")) return L"\\" + path.substr(7);
  if (path.starts_with(LR"(\\?\)")) return path.substr(4);
  return path;
}

shell::Result<void> write_user_values(const std::vector<RegistryValue>& values) {
  for (const RegistryValue& value : values) {
    HKEY key = nullptr;
    LSTATUS rc = RegCreateKeyExW(HKEY_CURRENT_USER, value.key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 KEY_SET_VALUE, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) return shell::fail(error_text(static_cast<unsigned long>(rc)));
    const auto bytes = static_cast<DWORD>((value.data.size() + 1) * sizeof(wchar_t));
    rc = RegSetValueExW(key, value.name.empty() ? nullptr : value.name.c_str(), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(value.data.c_str()), bytes);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return shell::fail(error_text(static_cast<unsigned long>(rc)));
  }
  return {};
}

shell::Result<void> register_scheme(std::wstring_view scheme, std::wstring_view identifier) {
  const std::wstring exe = executable_path();
  if (exe.empty()) return shell::fail(error_text(GetLastError()));
  return write_user_values(scheme_values(scheme, identifier, exe));
}

}  // namespace tallyvine::win32
