#include <tallyvine/win32/tray.hpp>

#include <windowsx.h>

#include <tallyvine/win32/text.hpp>

namespace tallyvine::win32 {

using shell::fail;

namespace {

// The icon's id among the owner's icons; one icon per owner.
constexpr UINT icon_id = 1;
constexpr WORD first_tray_command = 1;

}  // namespace

HICON program_icon() {
  // The icon group's image for the notification area's size; shared, so
  // nobody destroys it.
  auto icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(program_icon_id), IMAGE_ICON,
                                            GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED));
  return icon ? icon : LoadIconW(nullptr, IDI_APPLICATION);
}

void toggle_window(HWND window) {
  if (IsWindowVisible(window) && !IsIconic(window)) {
    ShowWindow(window, SW_HIDE);
    return;
  }
  ShowWindow(window, IsIconic(window) ? SW_RESTORE : SW_SHOW);
  SetForegroundWindow(window);
}

std::wstring_view fit_field(std::wstring_view text, std::size_t capacity) {
  if (capacity == 0) return {};
  if (text.size() < capacity) return text;
  std::wstring_view cut = text.substr(0, capacity - 1);
  // A high surrogate at the end has lost its low half.
  if (!cut.empty() && cut.back() >= 0xD800 && cut.back() <= 0xDBFF) cut.remove_suffix(1);
  return cut;
}

NOTIFYICONDATAW Tray::data() const {
  NOTIFYICONDATAW d{};
  d.cbSize = sizeof d;
  d.hWnd = options_.owner;
  d.uID = icon_id;
  return d;
}

shell::Result<std::unique_ptr<Tray>> Tray::add(TrayOptions options) {
  if (!options.owner || (!options.main_window && !options.on_select))
    return fail("the tray icon needs an owner, and a main window or a select handler");
  std::unique_ptr<Tray> tray(new Tray(std::move(options)));
  TrayOptions& o = tray->options_;
  tray->menu_ = CreatePopupMenu();
  if (!tray->menu_) return fail("CreatePopupMenu failed: " + error_text(GetLastError()));
  for (std::size_t i = 0; i < o.menu.size(); ++i) {
    if (o.menu[i].id.empty()) return fail("a tray menu entry needs an id (caption \"" + o.menu[i].caption + "\")");
    std::wstring text;
    for (wchar_t c : widen(o.menu[i].caption)) {
      if (c == L'&') text += L'&';
      text += c;
    }
    if (!AppendMenuW(tray->menu_, MF_STRING, first_tray_command + i, text.c_str()))
      return fail("AppendMenuW failed: " + error_text(GetLastError()));
  }

  NOTIFYICONDATAW d = tray->data();
  d.uFlags = NIF_MESSAGE | NIF_ICON | (o.tooltip.empty() ? 0 : NIF_TIP | NIF_SHOWTIP);
  d.uCallbackMessage = o.callback_message;
  d.hIcon = o.icon ? o.icon : program_icon();
  const std::wstring_view tip = fit_field(o.tooltip, std::size(d.szTip));
  tip.copy(d.szTip, tip.size());
  if (!Shell_NotifyIconW(NIM_ADD, &d)) return fail("Shell_NotifyIconW(NIM_ADD) failed");
  tray->added_ = true;
  d.uVersion = NOTIFYICON_VERSION_4;
  if (!Shell_NotifyIconW(NIM_SETVERSION, &d)) return fail("Shell_NotifyIconW(NIM_SETVERSION) failed");
  return tray;
}

Tray::~Tray() {
  if (added_) {
    NOTIFYICONDATAW d = data();
    Shell_NotifyIconW(NIM_DELETE, &d);
  }
  if (menu_) DestroyMenu(menu_);
}

bool Tray::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != options_.callback_message || HIWORD(lparam) != icon_id) return false;
  // With NOTIFYICON_VERSION_4 the event is in the low word of lparam and the
  // anchor point, in screen coordinates, in wparam.
  switch (LOWORD(lparam)) {
    case NIN_SELECT:
    case NIN_KEYSELECT:
      if (options_.on_select) options_.on_select();
      else toggle_window(options_.main_window);
      break;
    case WM_CONTEXTMENU: open_menu(POINT{GET_X_LPARAM(wparam), GET_Y_LPARAM(wparam)}); break;
    default: break;
  }
  return true;
}

shell::Result<void> Tray::notify(std::string_view title, std::string_view body) {
  const std::wstring text = widen(body.empty() ? title : body);
  const std::wstring heading = widen(body.empty() ? std::string_view() : title);
  if (text.empty()) return fail("a notification needs a title or a body");
  NOTIFYICONDATAW d = data();
  // An empty text takes the shown balloon away; the new one then replaces it
  // instead of waiting in the shell's queue until the old one times out.
  d.uFlags = NIF_INFO;
  Shell_NotifyIconW(NIM_MODIFY, &d);
  const std::wstring_view info = fit_field(text, std::size(d.szInfo));
  info.copy(d.szInfo, info.size());
  const std::wstring_view info_title = fit_field(heading, std::size(d.szInfoTitle));
  info_title.copy(d.szInfoTitle, info_title.size());
  d.dwInfoFlags = NIIF_USER;
  d.hBalloonIcon = options_.icon ? options_.icon : program_icon();
  if (!Shell_NotifyIconW(NIM_MODIFY, &d)) return fail("Shell_NotifyIconW(NIM_MODIFY) failed for the notification");
  return {};
}

void Tray::open_menu(POINT at) {
  UINT chosen = 0;
  if (options_.show_menu) {
    chosen = options_.show_menu(menu_, at);
  } else {
    // The owner must be the foreground window, or the menu stays open when
    // the user clicks elsewhere; the posted message lets it close properly.
    SetForegroundWindow(options_.owner);
    chosen = static_cast<UINT>(
        TrackPopupMenuEx(menu_, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, options_.owner, nullptr));
    PostMessageW(options_.owner, WM_NULL, 0, 0);
  }
  if (chosen < first_tray_command || chosen - first_tray_command >= options_.menu.size()) return;
  if (options_.on_menu_item) options_.on_menu_item(options_.menu[chosen - first_tray_command].id);
}

}  // namespace tallyvine::win32
