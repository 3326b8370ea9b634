#include "tallyvine/win32/runtime.hpp"

#include <windows.h>

#include <objbase.h>

#include <cstdio>

namespace tallyvine::win32 {

RuntimeCheck check_runtime() {
  RuntimeCheck check;
  HMODULE loader = LoadLibraryExW(L"WebView2Loader.dll", nullptr,
                                  LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!loader) {
    check.result = HRESULT_FROM_WIN32(GetLastError());
    return check;
  }
  using GetVersion = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);
  // Through the generic function type, which GCC accepts as a cast to any other.
  auto get_version = reinterpret_cast<GetVersion>(
      reinterpret_cast<void (*)()>(GetProcAddress(loader, "GetAvailableCoreWebView2BrowserVersionString")));
  if (!get_version) {
    check.result = HRESULT_FROM_WIN32(GetLastError());
    return check;
  }
  wchar_t* version = nullptr;
  check.result = get_version(nullptr, &version);
  // The loader answers S_OK with no version when no runtime is found.
  if (SUCCEEDED(check.result) && version) {
    check.installed = true;
    check.version = version;
  } else if (SUCCEEDED(check.result)) {
    check.result = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  CoTaskMemFree(version);
  return check;
}

std::string runtime_missing_message(const RuntimeCheck& check) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(check.result));
  return std::string("failed to start: the Microsoft Edge WebView2 Runtime is not installed (") + code +
         "); install it from https://go.microsoft.com/fwlink/p/?LinkId=2124703";
}

}  // namespace tallyvine::win32
