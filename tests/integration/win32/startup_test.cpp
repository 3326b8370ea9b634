// The program started without a WebView2 runtime (as under wine): the user
// sees the Spanish message box, standard error gets the English message, and
// the exit status is not 0.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include <tallyvine/win32/runtime.hpp>
#include <tallyvine/win32/text.hpp>

namespace {

using namespace tallyvine::win32;

struct Dialog {
  HWND window = nullptr;
  std::wstring text;
};

BOOL CALLBACK collect_static_text(HWND child, LPARAM param) {
  wchar_t name[32];
  GetClassNameW(child, name, 32);
  if (std::wstring_view(name) == L"Static") {
    wchar_t text[1024];
    const int n = GetWindowTextW(child, text, 1024);
    // EnumChildWindows hands its context back only as an LPARAM.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    if (n > 0) reinterpret_cast<Dialog*>(param)->text += std::wstring(text, static_cast<std::size_t>(n));
  }
  return TRUE;
}

// Waits for the message box of process `pid`.
Dialog find_dialog(DWORD pid) {
  Dialog dialog;
  for (int i = 0; i < 300 && !dialog.window; ++i) {
    for (HWND w = FindWindowW(L"#32770", nullptr); w; w = FindWindowExW(nullptr, w, L"#32770", nullptr)) {
      DWORD owner = 0;
      GetWindowThreadProcessId(w, &owner);
      if (owner == pid) {
        dialog.window = w;
        break;
      }
    }
    if (!dialog.window) Sleep(100);
  }
  // The box is found while it is still being made: wait until it shows its text.
  for (int i = 0; dialog.window && i < 100 && dialog.text.empty(); ++i) {
    if (IsWindowVisible(dialog.window))
      EnumChildWindows(dialog.window, collect_static_text, reinterpret_cast<LPARAM>(&dialog));
    if (dialog.text.empty()) Sleep(100);
  }
  return dialog;
}

TEST(StartWithoutRuntime, SpanishMessageEnglishStandardErrorNonZeroExit) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, &inherit, 0));
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdError = write_end;
  startup.hStdOutput = write_end;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process{};
  std::wstring line = L"\"" + widen(TV_TALLYVINE_EXE) + L"\"";
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
      << error_text(GetLastError());
  CloseHandle(write_end);

  const Dialog dialog = find_dialog(process.dwProcessId);
  ASSERT_NE(dialog.window, nullptr) << "no message box";
  wchar_t title[256];
  GetWindowTextW(dialog.window, title, 256);
  EXPECT_EQ(std::wstring(title), runtime_missing_title);
  EXPECT_EQ(dialog.text, runtime_missing_text);
  PostMessageW(dialog.window, WM_COMMAND, IDOK, 0);

  ASSERT_EQ(WaitForSingleObject(process.hProcess, 20000), WAIT_OBJECT_0);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  EXPECT_NE(status, 0u);
  // Read only what is there: a helper process of the system may still hold
  // the pipe's other end.
  std::string output;
  char buffer[4096];
  DWORD available = 0, n = 0;
  while (PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr) && available > 0 &&
         ReadFile(read_end, buffer, sizeof buffer, &n, nullptr) && n > 0)
    output.append(buffer, n);
  EXPECT_NE(output.find("failed to start: the Microsoft Edge WebView2 Runtime is not installed (0x80070002)"),
            std::string::npos)
      << output;
  CloseHandle(read_end);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

}  // namespace
