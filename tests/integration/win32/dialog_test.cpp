// Message dialogs on a real window of the system they run on (wine on Xvfb
// in CI): a second thread finds the box, reads it and closes it.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include <tallyvine/win32/dialog.hpp>
#include <tallyvine/win32/text.hpp>

namespace {

using namespace tallyvine::win32;

struct SeenBox {
  std::wstring text;
  HWND owner = nullptr;
  bool owner_enabled = true;
};

// Waits for the dialog titled `title`, notes what it shows, and presses OK.
SeenBox close_box(const std::wstring& title) {
  for (int i = 0; i < 200; ++i) {
    if (HWND box = FindWindowW(L"#32770", title.c_str())) {
      SeenBox seen;
      wchar_t text[512] = {};
      GetDlgItemTextW(box, 0xFFFF, text, static_cast<int>(std::size(text)));
      seen.text = text;
      seen.owner = GetWindow(box, GW_OWNER);
      seen.owner_enabled = seen.owner && IsWindowEnabled(seen.owner);
      PostMessageW(box, WM_COMMAND, IDOK, 0);
      return seen;
    }
    Sleep(50);
  }
  return {};
}

TEST(MessageDialog, IsModalToItsWindowAndShowsTheTextsAsWritten) {
  HWND owner = CreateWindowExW(0, L"STATIC", L"Tallyvine", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300,
                               nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(owner, nullptr);
  const std::pair<MessageKind, std::string> cases[] = {
      {MessageKind::info, "Información"}, {MessageKind::warning, "Atención"}, {MessageKind::error, "Error"}};
  for (const auto& [kind, title] : cases) {
    const std::wstring wide_title = widen(title) + L" " + std::to_wstring(GetCurrentProcessId());
    auto closer = std::async(std::launch::async, close_box, wide_title);
    show_message(owner, kind, narrow(wide_title), "No se pudo guardar el año.\nInténtalo de nuevo.");
    ASSERT_EQ(closer.wait_for(std::chrono::seconds(20)), std::future_status::ready) << title;
    const SeenBox seen = closer.get();
    EXPECT_EQ(seen.text, L"No se pudo guardar el año.\nInténtalo de nuevo.") << title;
    EXPECT_EQ(seen.owner, owner) << title;
    EXPECT_FALSE(seen.owner_enabled) << title;
    // The owner takes input again once the box is closed.
    EXPECT_TRUE(IsWindowEnabled(owner)) << title;
  }
  DestroyWindow(owner);
}

}  // namespace
