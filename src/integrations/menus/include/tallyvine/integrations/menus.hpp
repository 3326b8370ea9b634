#pragma once
// The menu bar and the tray menu as data, and the handlers that turn entry
// activations into actions. The shell builds its native menus from this data
// and calls the handlers from its global menu listener; both handlers see every
// custom entry of the process and each acts only on its own identifiers.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tallyvine/shell/menu.hpp>

#include "tallyvine/integrations/host.hpp"

namespace tallyvine::integrations::menus {

// A custom entry. An empty accelerator means none. The accelerator is in the
// shell's notation: modifier words and one key joined by "+", where CmdOrCtrl
// is Control on Windows and Linux.
struct Entry {
  std::string_view id;
  std::string_view caption;
  std::string_view accelerator;
};

// The 21 custom entries of the menu bar, in the order they are created. Each is
// placed in exactly one submenu.
std::span<const Entry> menu_bar_entries();
// The menu bar as the shell installs it: six submenus, left to right, the
// first named after the product. Roles the platform lacks (services, hide, hide
// others and show all exist only on macOS) are the shell's to leave out; the
// about entry carries no application details.
shell::MenuBar menu_bar();
// The seven tray entries, top to bottom; no separators, no accelerators.
std::vector<shell::MenuEntry> tray_entries();

// The menu-bar handler: quits, toggles the main window or sends the entry's
// page event; any other identifier (tray ones included) does nothing.
void handle_menu_bar_entry(Host& host, std::string_view id);
// The tray handler, the same for the tray's identifiers.
void handle_tray_entry(Host& host, std::string_view id);

// Hides the main window when it is visible (a minimized window counts as
// visible; a failed query too), otherwise shows and focuses it. Nothing when
// there is no main window; errors are ignored.
void toggle_main_window(Host& host);

// Asks the application to exit with `code`.
void quit(Host& host, int code);

}  // namespace tallyvine::integrations::menus
