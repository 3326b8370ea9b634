#include "tallyvine/win32/opener.hpp"

#include <objbase.h>

#include "tallyvine/win32/text.hpp"

namespace tallyvine::win32 {

namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

bool reaches_handler_unchanged(std::string_view address) {
  if (address.empty()) return false;
  for (std::size_t i = 0; i < address.size(); ++i) {
    const char c = address[i];
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f || c == '"') return false;
    if (c == '%' && (i + 2 >= address.size() || !is_hex(address[i + 1]) || !is_hex(address[i + 2]))) return false;
  }
  return true;
}

SHELLEXECUTEINFOW open_request(const std::wstring& address) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = address.c_str();
  info.lpParameters = nullptr;
  info.lpDirectory = nullptr;
  info.nShow = SW_SHOWNORMAL;
  return info;
}

int open_url(std::string_view address) {
  if (!reaches_handler_unchanged(address)) return 1;
  const std::wstring wide = widen(address);
  SHELLEXECUTEINFOW info = open_request(wide);
  // Some handlers are shell extensions that need COM on the calling thread;
  // the call runs off the user-interface thread, so it sets COM up itself.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const BOOL opened = ShellExecuteExW(&info);
  if (SUCCEEDED(com)) CoUninitialize();
  return opened ? 0 : 1;
}

}  // namespace tallyvine::win32
