#pragma once
// The menu bar and the tray menu as data, and the handlers that turn entry
// activations into actions. The shell builds its native menus from this data
// and calls the handlers from its global menu listener; both handlers see every
// custom entry of the process and each acts only on its own identifiers.
#include <array>
#include <span>
#include <string>
#include <string_view>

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

// Entries whose caption and behaviour the menu facility supplies. Services,
// hide, hide others and show all exist only on macOS; a platform without a
// role leaves its entry out. The about entry carries no application details.
enum class Role { about, services, hide, hide_others, show_all, minimize, maximize, close_window };

struct Item {
  enum class Kind { entry, separator, role };
  Kind kind = Kind::separator;
  const Entry* entry = nullptr;  // for Kind::entry
  Role role = Role::about;       // for Kind::role
};

struct Submenu {
  std::string_view caption;
  std::span<const Item> items;
};

// The 21 custom entries of the menu bar, in the order they are created. Each is
// placed in exactly one submenu.
std::span<const Entry> menu_bar_entries();
// The six submenus, left to right.
std::span<const Submenu> menu_bar();
// The seven tray entries, top to bottom; no separators, no accelerators.
std::span<const Entry> tray_entries();

// The accelerator in GTK's notation ("CmdOrCtrl+Shift+U" gives
// "<Primary><Shift>u", "CmdOrCtrl+," gives "<Primary>comma"); empty for none.
std::string gtk_accelerator(std::string_view accelerator);

// The menu-bar handler: quits, toggles the main window or sends the entry's
// page event; any other identifier (tray ones included) does nothing.
void handle_menu_bar_entry(Host& host, std::string_view id);
// The tray handler, the same for the tray's identifiers.
void handle_tray_entry(Host& host, std::string_view id);

// Tray pointer events as the tray reports them.
enum class TrayButton { left, right, middle, none };
enum class TrayEventKind { click, double_click, enter, move, leave };
enum class ButtonState { up, down };
// Whether a tray event toggles the main window: a left-button click on release.
bool tray_event_toggles(TrayEventKind kind, TrayButton button, ButtonState state);

// Hides the main window when it is visible (a minimized window counts as
// visible; a failed query too), otherwise shows and focuses it. Nothing when
// there is no main window; errors are ignored.
void toggle_main_window(Host& host);

// Asks the application to exit with `code`.
void quit(Host& host, int code);

}  // namespace tallyvine::integrations::menus
