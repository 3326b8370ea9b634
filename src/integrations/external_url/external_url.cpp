#include "tallyvine/integrations/external_url.hpp"

#include <array>
#include <cstdint>

#include "tallyvine/integrations/unicode.hpp"
#include "tallyvine/json/json.hpp"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
#include "tallyvine/integrations/process.hpp"
#endif

namespace tallyvine::integrations::external_url {
namespace {

constexpr std::array<std::string_view, 5> allowed_prefixes = {
    "https://", "http://127.0.0.1:", "http://localhost:", "mailto:", "tallyvine://",
};

#ifdef _WIN32
std::wstring widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string system_message(DWORD code) {
  wchar_t* buf = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string out;
  if (buf) {
    int n = WideCharToMultiByte(CP_UTF8, 0, buf, -1, nullptr, 0, nullptr, nullptr);
    out.resize(n > 0 ? static_cast<std::size_t>(n - 1) : 0);
    WideCharToMultiByte(CP_UTF8, 0, buf, -1, out.data(), n, nullptr, nullptr);
    LocalFree(buf);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
  return out;
}

// The shell-execute "open" action hands the address to the scheme's default
// handler without a command interpreter; it has no exit status, so its failure
// report stands for a nonzero one.
CommandResult open_with_default_handler(std::string_view address) {
  std::wstring file = widen(address);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = file.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) return std::unexpected(std::string(open_failed_message));
  return {};
}
#else
CommandResult open_with_default_handler(std::string_view address) {
  auto status = process::run_and_wait({"xdg-open", std::string(address)});
  if (!status) return std::unexpected(status.error());
  if (*status != 0) return std::unexpected(std::string(open_failed_message));
  return {};
}
#endif

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
  // Text that is not UTF-8 cannot come through the command bridge; it is left
  // as it is rather than guessed at.
  if (!json::is_valid_utf8(text)) return text;
  return unicode::trim(text);
}

bool is_allowed(std::string_view trimmed) {
  for (std::string_view prefix : allowed_prefixes)
    if (trimmed.starts_with(prefix)) return true;
  return false;
}

CommandResult open_external_url(std::string_view url) {
  std::string_view address = trim_unicode_space(url);
  if (address.empty()) return {};
  if (!is_allowed(address)) return std::unexpected(std::string(not_allowed_message));
  return open_with_default_handler(address);
}

std::optional<std::string> decode_args(std::string_view json_args) {
  auto doc = json::parse(json_args);
  if (!doc || doc->kind != json::Value::Kind::object) return std::nullopt;
  const json::Value* url = doc->unique_member("url");
  if (!url || url->kind != json::Value::Kind::string) return std::nullopt;
  return url->text;
}

}  // namespace tallyvine::integrations::external_url
