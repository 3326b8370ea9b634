#include "tallyvine/integrations/external_url.hpp"

#include <array>
#include <cstdint>

#include "tallyvine/integrations/unicode.hpp"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

#include "tallyvine/integrations/process.hpp"

namespace tallyvine::integrations::external_url {
namespace {

constexpr std::array<std::string_view, 5> allowed_prefixes = {
    "https://", "http://127.0.0.1:", "http://localhost:", "mailto:", "tallyvine://",
};

#ifdef _WIN32
using process::system_message;
using process::widen;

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
  if (!unicode::is_valid(text)) return text;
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

}  // namespace tallyvine::integrations::external_url
