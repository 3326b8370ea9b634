#pragma once
// Whether the WebView2 runtime is installed, asked through the SDK's loader,
// and what the user is told when it is not.
#include <string>
#include <string_view>

namespace tallyvine::win32 {

// Shown in a message box when the runtime is missing.
inline constexpr std::wstring_view runtime_missing_title = L"Tallyvine";
inline constexpr std::wstring_view runtime_missing_text =
    L"Tallyvine necesita Microsoft Edge WebView2 Runtime para abrirse. Desc\u00e1rgalo gratis desde "
    L"https://go.microsoft.com/fwlink/p/?LinkId=2124703, inst\u00e1lalo y vuelve a abrir Tallyvine.";

struct RuntimeCheck {
  bool installed = false;
  std::wstring version;  // the runtime's version when installed
  long result = 0;       // the loader's HRESULT (or the loading error as one)
};

// Loads WebView2Loader.dll from the program's own folder or the system folder
// only (never the working folder) and asks it for the installed runtime's
// version.
RuntimeCheck check_runtime();

// The English start-up message for standard error.
std::string runtime_missing_message(const RuntimeCheck& check);

}  // namespace tallyvine::win32
