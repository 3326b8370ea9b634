#pragma once
// The per-user registration of the application's URL scheme, written at every
// start so that it always names the executable that ran last.
#include <string>
#include <string_view>
#include <vector>

#include <tallyvine/shell/result.hpp>

namespace tallyvine::win32 {

// One value under HKEY_CURRENT_USER. An empty value name is the key's default.
struct RegistryValue {
  std::wstring key;
  std::wstring name;
  std::wstring data;
  friend bool operator==(const RegistryValue&, const RegistryValue&) = default;
};

// The four values of Software\Classes\<scheme>: the description
// "URL:<identifier> protocol", the empty "URL Protocol", the icon
// "<exe>,0" and the open command "\"<exe>\" \"%1\"".
std::vector<RegistryValue> scheme_values(std::wstring_view scheme, std::wstring_view identifier,
                                         std::wstring_view executable);

// The running program's full path, without the extended-length prefix (\\?\,
// or \\?\UNC\ given back as \\).
std::wstring executable_path();

// Writes the values under HKEY_CURRENT_USER, creating the keys. The system's
// error text on the first failure.
shell::Result<void> write_user_values(const std::vector<RegistryValue>& values);

// Registers the scheme for the running executable.
shell::Result<void> register_scheme(std::wstring_view scheme, std::wstring_view identifier);

}  // namespace tallyvine::win32
