#pragma once
// The system's file dialogs (IFileOpenDialog, IFileSaveDialog): files to open,
// a file name to save under, or a folder. Show() runs a modal loop of its
// own, which keeps dispatching the thread's window messages while the dialog
// is up (as MessageBoxW does, see dialog.hpp).
#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tallyvine::win32 {

struct FileDialogOptions {
  bool save = false;       // a name to save under; `directory` and `multiple` do not apply
  bool directory = false;  // folders instead of files
  bool multiple = false;   // more than one may be chosen
  std::string title;       // the system's title when empty
  // Name and extensions (without the dot), shown in this order; the first is
  // the one selected, and a save dialog adds its first extension to a name
  // typed without one.
  std::vector<std::pair<std::string, std::vector<std::string>>> filters;
  // An existing folder opens there; any other path opens in its folder with
  // its last part as the file name.
  std::optional<std::string> default_path;
};

// Shows the dialog modal to `owner` (disabled until it closes) on the calling
// thread, which it makes a COM apartment for the time it runs. Returns the
// chosen paths, in UTF-8; nullopt when the dialog was cancelled or could not
// be shown.
std::optional<std::vector<std::string>> show_file_dialog(HWND owner, const FileDialogOptions& options);

// The file-type pattern of a filter, such as L"*.png;*.jpg", and L"*.*" for
// the extension "*" (every file). An extension is taken without its leading
// dots; one that is then empty or holds a character that would split or
// widen the pattern (';', '*', '?', '"', a blank or a control character) is
// left out. Empty when no extension is left: such a filter is not shown.
std::wstring filter_pattern(const std::vector<std::string>& extensions);

}  // namespace tallyvine::win32
