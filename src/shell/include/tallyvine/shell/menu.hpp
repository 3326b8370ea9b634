#pragma once
// A backend-neutral description of an application menu bar. Activating a custom
// entry calls the global menu listener with the entry's id.
#include <string>
#include <variant>
#include <vector>

namespace tallyvine::shell {

// Entries whose caption and behaviour the platform supplies. Roles that a
// platform lacks (services, hide, hide others and show all exist only on macOS)
// are left out of the menu there.
enum class MenuRole { separator, about, services, hide, hide_others, show_all, minimize, maximize, close_window, quit };

struct MenuEntry {
  std::string id;
  std::string caption;
  std::string accelerator;  // "CmdOrCtrl+Shift+M", "CmdOrCtrl+,", or empty
  bool enabled = true;
};

struct MenuRoleEntry {
  MenuRole role = MenuRole::separator;
};

struct MenuItem;

struct Submenu {
  std::string caption;
  std::vector<MenuItem> items;
};

struct MenuItem {
  std::variant<MenuEntry, MenuRoleEntry, Submenu> value;
};

struct MenuBar {
  std::vector<Submenu> submenus;
};

}  // namespace tallyvine::shell
