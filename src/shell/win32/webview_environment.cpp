#include <windows.h>

#include <WebView2.h>

#include "tallyvine/win32/webview.hpp"
#include "webview_com.hpp"

namespace tallyvine::win32 {

long create_environment(const std::wstring& user_data_folder, EnvironmentDone done) {
  // The loader from the program's own folder or the system folder only, never
  // the working folder, as check_runtime loads it.
  HMODULE loader = LoadLibraryExW(L"WebView2Loader.dll", nullptr,
                                  LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!loader) return HRESULT_FROM_WIN32(GetLastError());
  using Create = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                          ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
  // Through the generic function type, which GCC accepts as a cast to any other.
  auto create = reinterpret_cast<Create>(
      reinterpret_cast<void (*)()>(GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")));
  if (!create) return HRESULT_FROM_WIN32(GetLastError());
  return com::with_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                           ICoreWebView2Environment*>(
      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
      [done = std::move(done)](HRESULT result, ICoreWebView2Environment* environment) {
        done(result, SUCCEEDED(result) ? environment : nullptr);
        return S_OK;
      },
      [&](auto* handler) {
        return create(nullptr, user_data_folder.empty() ? nullptr : user_data_folder.c_str(), nullptr, handler);
      });
}

}  // namespace tallyvine::win32
