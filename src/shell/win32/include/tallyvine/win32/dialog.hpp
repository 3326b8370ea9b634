#pragma once
// Message dialogs. MessageBoxW runs a modal loop of its own, which keeps
// dispatching the thread's window messages while the box is up: the
// application's loop does not stop, but messages posted to the thread with no
// window are lost meanwhile, so work for the loop is posted to a window.
#include <windows.h>

#include <string_view>

namespace tallyvine::win32 {

enum class MessageKind { info, warning, error };

// MB_OK with the kind's icon, modal to its owner window.
UINT message_box_style(MessageKind kind);
// Shows the message modal to `owner` (disabled until the box is closed) and
// returns when the user has closed it. Texts are UTF-8, shown as written.
void show_message(HWND owner, MessageKind kind, std::string_view title, std::string_view message);

}  // namespace tallyvine::win32
