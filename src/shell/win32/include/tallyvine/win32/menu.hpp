#pragma once
// The application menu bar as a Win32 menu and its accelerator table, built
// from the shell's menu model. Each custom entry and each role entry gets a
// WM_COMMAND id; the window owning the menu looks the id up with command().
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tallyvine/shell/accelerator.hpp>
#include <tallyvine/shell/menu.hpp>
#include <tallyvine/shell/result.hpp>

namespace tallyvine::win32 {

// The ids handed out to menu entries start here, clear of the system's own
// commands and of the ids that dialogs use.
inline constexpr WORD first_menu_command = 0x1000;

// What a WM_COMMAND id stands for: a custom entry (its id) or a role entry.
struct MenuCommand {
  std::string id;  // empty for a role entry
  shell::MenuRole role = shell::MenuRole::separator;
};

// An accelerator in the table's form: virtual key and FVIRTKEY | FCONTROL |
// FSHIFT | FALT. nullopt when the Windows key is asked for (an accelerator
// table cannot hold it) or when the key has no virtual key.
std::optional<ACCEL> win32_accelerator(const shell::Accelerator& accelerator, WORD command);
// The accelerator as the menu shows it after the caption: "Ctrl+Mayús+M".
std::wstring accelerator_label(const shell::Accelerator& accelerator);

class NativeMenu {
 public:
  NativeMenu() = default;
  NativeMenu(NativeMenu&& other) noexcept;
  NativeMenu& operator=(NativeMenu&& other) noexcept;
  NativeMenu(const NativeMenu&) = delete;
  NativeMenu& operator=(const NativeMenu&) = delete;
  ~NativeMenu();

  HMENU bar() const { return bar_; }
  // Null when no entry has an accelerator.
  HACCEL accelerators() const { return accelerators_; }
  // The entry behind a WM_COMMAND id; nullptr for an id that is not ours.
  const MenuCommand* command(WORD id) const;
  // Hands the menu to a window (SetMenu): the window destroys it from then on.
  bool attach(HWND window);

 private:
  friend shell::Result<NativeMenu> build_menu_bar(const shell::MenuBar& model);
  HMENU bar_ = nullptr;
  bool attached_ = false;
  HACCEL accelerators_ = nullptr;
  std::vector<MenuCommand> commands_;  // index: id - first_menu_command
};

// The menu bar and its accelerators. Roles that Windows lacks (services, hide,
// hide others, show all) are left out; an entry without an id or with an
// accelerator that cannot be used fails the whole menu, naming the entry.
shell::Result<NativeMenu> build_menu_bar(const shell::MenuBar& model);

}  // namespace tallyvine::win32
