// Notifications as the tray icon's balloon, on a real icon of the system they
// run on (wine on Xvfb in CI), and the rule that cuts their texts to the
// balloon's fields. Wine's stand-alone tray takes the balloons but shows no
// window for them, so what is seen here is that the shell accepts each one.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include <tallyvine/win32/text.hpp>
#include <tallyvine/win32/tray.hpp>

namespace {

using namespace tallyvine::win32;

TEST(TrayNotification, TextsAreCutToTheFieldAtACharacterBoundary) {
  // U+1F37D (fork and knife with plate) is a surrogate pair in UTF-16.
  const std::wstring plate = L"\U0001F37D";
  ASSERT_EQ(plate.size(), 2u);
  struct Case {
    const char* name;
    std::wstring text;
    std::size_t capacity;  // in UTF-16 units, with the terminating NUL
    std::wstring kept;
  };
  const Case cases[] = {
      {"shorter than the field", L"Pedido listo", 64, L"Pedido listo"},
      {"exactly the field less its NUL", std::wstring(63, L'a'), 64, std::wstring(63, L'a')},
      {"one unit too long", std::wstring(64, L'a'), 64, std::wstring(63, L'a')},
      {"a pair that ends just inside", std::wstring(61, L'a') + plate + L"b", 64, std::wstring(61, L'a') + plate},
      {"a pair across the end is left out whole", std::wstring(62, L'a') + plate, 64, std::wstring(62, L'a')},
      {"pairs only", plate + plate + plate, 6, plate + plate},
      {"pairs only, the last one across the end", plate + plate + plate, 5, plate + plate},
      {"accented letters are one unit each", L"Año nuevo, menú del día", 10, L"Año nuevo"},
      {"a body of 256 units", std::wstring(256, L'x'), 256, std::wstring(255, L'x')},
      {"no room at all", L"abc", 1, L""},
      {"an empty text", L"", 64, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(std::wstring(fit_field(c.text, c.capacity)), c.kept);
  }
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(window, message, wparam, lparam);
}

TEST(TrayNotification, IsAcceptedOnARealIconUntilTheIconIsGone) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = window_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"TallyvineTrayNotificationTest";
  ASSERT_TRUE(RegisterClassW(&wc));
  HWND window = CreateWindowExW(0, wc.lpszClassName, L"Tallyvine", WS_OVERLAPPEDWINDOW, 100, 100, 640, 480, nullptr,
                                nullptr, wc.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  TrayOptions options;
  options.owner = window;
  options.main_window = window;
  options.tooltip = L"Tallyvine";
  auto tray = Tray::add(std::move(options));
  ASSERT_TRUE(tray) << tray.error().message;

  const std::string long_body(300, 'z');
  struct Case {
    const char* name;
    std::string title;
    std::string body;
  };
  const Case cases[] = {
      {"a title and a body", "Tallyvine", "Tu pedido está listo."},
      {"another one, while the first is shown", "Comanda impresa", "Mesa 4 · 2 platos 🍽"},
      {"a body only", "", "Sin título"},
      {"a title only", "Solo el título", ""},
      {"texts longer than the fields", std::string(100, 'T'), long_body},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto shown = (*tray)->notify(c.title, c.body);
    EXPECT_TRUE(shown) << (shown ? "" : shown.error().message);
  }
  auto nothing = (*tray)->notify("", "");
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error().message, "a notification needs a title or a body");

  // An icon that the shell no longer knows cannot show a balloon.
  NOTIFYICONDATAW gone{};
  gone.cbSize = sizeof gone;
  gone.hWnd = window;
  gone.uID = 1;
  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &gone));
  auto lost = (*tray)->notify("Tallyvine", "Sin icono");
  ASSERT_FALSE(lost);
  EXPECT_EQ(lost.error().message, "Shell_NotifyIconW(NIM_MODIFY) failed for the notification");
  tray->reset();
  DestroyWindow(window);
}

}  // namespace
