#include <tallyvine/win32/dialog.hpp>

#include <tallyvine/win32/text.hpp>

namespace tallyvine::win32 {

UINT message_box_style(MessageKind kind) {
  UINT icon = MB_ICONINFORMATION;
  if (kind == MessageKind::warning) icon = MB_ICONWARNING;
  if (kind == MessageKind::error) icon = MB_ICONERROR;
  return MB_OK | MB_APPLMODAL | MB_SETFOREGROUND | icon;
}

void show_message(HWND owner, MessageKind kind, std::string_view title, std::string_view message) {
  MessageBoxW(owner, widen(message).c_str(), widen(title).c_str(), message_box_style(kind));
}

}  // namespace tallyvine::win32
