// The menu data (entries, layout, tray), the two handler tables and the
// main-window toggle.
#include <gtest/gtest.h>

#include <tallyvine/settings.hpp>

#include "tallyvine/integrations/menus.hpp"
#include "tallyvine/integrations/testing/fake_host.hpp"

namespace m = tallyvine::integrations::menus;
namespace shell = tallyvine::shell;
namespace settings = tallyvine::settings;
using tallyvine::integrations::testing::FakeHost;
using Log = std::vector<std::string>;

namespace {

// This is the script text the fake host logs when the page is told to navigate: a
// 'tallyvine:desktop-navigate' CustomEvent whose detail is the target in single quotes.
std::string nav(const std::string& target) {
  return "eval window.dispatchEvent(new CustomEvent('tallyvine:desktop-navigate', { detail: '" + target + "' }));";
}
// A navigation is logged as two steps in this order. First comes an emit carrying the target as a
// JSON string, then the in-page eval from nav.
Log navigation(const std::string& target) {
  return {"emit tallyvine:desktop-navigate \"" + target + "\"", nav(target)};
}
// A plain page event is logged as an emit with a null payload, then an eval dispatching the event
// with no detail.
Log event(const std::string& name) {
  return {"emit " + name + " null", "eval window.dispatchEvent(new CustomEvent('" + name + "'));"};
}

// Entries are listed in creation order as id, caption and accelerator, where an empty accelerator
// means none. Captions repeat across ids (two "Configuración", three "Soporte"), so handlers must
// go by id.
TEST(MenuData, CustomEntriesInCreationOrder) {
  const std::vector<std::array<std::string, 3>> want = {
      {"menu_check_updates", "Buscar actualizaciones", "CmdOrCtrl+Shift+U"},
      {"menu_open_command_palette", "Abrir paleta de comandos", "CmdOrCtrl+K"},
      {"menu_toggle_window", "Mostrar/Ocultar ventana", "CmdOrCtrl+Shift+M"},
      {"menu_open_settings", "Configuración", "CmdOrCtrl+,"},
      {"menu_open_support", "Soporte", ""},
      {"menu_go_settings", "Configuración", ""},
      {"menu_go_support", "Soporte", ""},
      {"menu_account_switch_profile", "Cambiar perfil", "CmdOrCtrl+Shift+P"},
      {"menu_account_plans", "Mi plan / Suscripción", ""},
      {"menu_account_logout", "Cerrar sesión", ""},
      {"menu_action_new_product", "Nuevo producto", ""},
      {"menu_action_clients", "Clientes", ""},
      {"menu_action_orders", "Pedidos", ""},
      {"menu_action_invoices", "Facturas", ""},
      {"menu_go_dashboard", "Dashboard", "CmdOrCtrl+1"},
      {"menu_go_pos", "POS", "CmdOrCtrl+2"},
      {"menu_go_inventory", "Inventario / Catálogo", "CmdOrCtrl+3"},
      {"menu_reload_view", "Recargar vista", "CmdOrCtrl+R"},
      {"menu_help_support", "Soporte", ""},
      {"menu_help_check_updates", "Buscar actualizaciones", ""},
      {"menu_quit", "Salir", "CmdOrCtrl+Q"},
  };
  // The fields are copied into std::string so that the arrays compare by value against the
  // expected table.
  std::vector<std::array<std::string, 3>> got;
  for (const auto& e : m::menu_bar_entries())
    got.push_back({std::string(e.id), std::string(e.caption), std::string(e.accelerator)});
  EXPECT_EQ(got, want);
}

// Turns a menu item into a comparable label. A custom entry gives its id, a separator gives "---",
// and other roles give a bracketed name. "?" covers any other variant alternative, or a role value
// outside those listed.
std::string describe(const shell::MenuItem& i) {
  if (const auto* e = std::get_if<shell::MenuEntry>(&i.value)) return e->id;
  const auto* r = std::get_if<shell::MenuRoleEntry>(&i.value);
  if (!r) return "?";
  switch (r->role) {
    case shell::MenuRole::separator: return "---";
    case shell::MenuRole::about: return "(about)";
    case shell::MenuRole::services: return "(services)";
    case shell::MenuRole::hide: return "(hide)";
    case shell::MenuRole::hide_others: return "(hide others)";
    case shell::MenuRole::show_all: return "(show all)";
    case shell::MenuRole::minimize: return "(minimize)";
    case shell::MenuRole::maximize: return "(maximize)";
    case shell::MenuRole::close_window: return "(close window)";
    case shell::MenuRole::quit: return "(quit)";
  }
  return "?";
}

// There are six submenus in this order. The first is captioned with the product name from settings
// and mixes platform roles (about, services, hide, show all) with custom entries. Separators are
// part of the expected layout.
TEST(MenuData, SixSubmenusInOrder) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> want = {
      {std::string(settings::product_name),
       {"(about)", "(services)", "---", "menu_check_updates", "menu_open_command_palette", "menu_open_settings",
        "menu_open_support", "---", "(hide)", "(hide others)", "(show all)", "---", "menu_quit"}},
      {"Ir a", {"menu_go_dashboard", "menu_go_pos", "menu_go_inventory", "---", "menu_go_settings", "menu_go_support"}},
      {"Acciones", {"menu_action_new_product", "menu_action_clients", "menu_action_orders", "menu_action_invoices"}},
      {"Cuenta", {"menu_account_switch_profile", "menu_account_plans", "---", "menu_account_logout"}},
      {"Ventana", {"menu_toggle_window", "menu_reload_view", "---", "(minimize)", "(maximize)", "(close window)"}},
      {"Ayuda", {"menu_help_support", "menu_help_check_updates"}},
  };
  std::vector<std::pair<std::string, std::vector<std::string>>> got;
  // The items are reduced to labels so that a whole submenu compares as one vector.
  for (const auto& s : m::menu_bar().submenus) {
    std::vector<std::string> items;
    items.reserve(s.items.size());
    for (const auto& i : s.items) items.push_back(describe(i));
    got.emplace_back(s.caption, items);
  }
  EXPECT_EQ(got, want);
}

// Each entry from menu_bar_entries must be placed exactly once in the bar, with the same caption
// and accelerator, and enabled. This catches an entry defined but not placed, or placed twice.
TEST(MenuData, EveryEntryPlacedExactlyOnceAsDefined) {
  const shell::MenuBar bar = m::menu_bar();
  for (const auto& e : m::menu_bar_entries()) {
    int placed = 0;
    for (const auto& s : bar.submenus)
      for (const auto& i : s.items)
        if (const auto* placed_entry = std::get_if<shell::MenuEntry>(&i.value);
            placed_entry && placed_entry->id == e.id) {
          ++placed;
          EXPECT_EQ(placed_entry->caption, e.caption) << e.id;
          EXPECT_EQ(placed_entry->accelerator, e.accelerator) << e.id;
          EXPECT_TRUE(placed_entry->enabled) << e.id;
        }
    EXPECT_EQ(placed, 1) << e.id;
  }
}

// There are seven tray entries in this order, none with an accelerator. The toggle caption appends
// the product name from settings.
TEST(MenuData, TrayEntries) {
  const std::vector<std::pair<std::string, std::string>> want = {
      {"tray_toggle_window", "Mostrar/Ocultar " + std::string(settings::product_name)},
      {"tray_check_updates", "Buscar actualizaciones"},
      {"tray_open_settings", "Configuración"},
      {"tray_open_support", "Soporte"},
      {"tray_switch_profile", "Cambiar perfil"},
      {"tray_logout", "Cerrar sesión"},
      {"tray_quit", "Salir"},
  };
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& e : m::tray_entries()) {
    got.emplace_back(e.id, e.caption);
    EXPECT_TRUE(e.accelerator.empty());
  }
  EXPECT_EQ(got, want);
}

// For one id, this gives the expected FakeHost log from each handler. An empty log means that
// handler must do nothing with the id.
struct HandlerCase {
  const char* id;
  Log menu_bar;  // what the menu-bar handler does
  Log tray;      // what the tray handler does
};

// Every id goes to both handlers. Menu-bar ids act only in the menu-bar handler and tray ids only
// in the tray handler. Quit logs "exit 0", and the toggle logs "hide" because a default FakeHost
// window counts as visible. Several ids share one action: both update checks, the two settings ids
// and the three support ids. Matching is exact, so a case change, a trailing space, an empty id or
// an unknown id does nothing.
TEST(MenuHandlers, Tables) {
  const Log hide = {"hide"};
  const HandlerCase cases[] = {
      {"menu_quit", {"exit 0"}, {}},
      {"menu_toggle_window", hide, {}},
      {"menu_check_updates", event("tallyvine:desktop-check-updates"), {}},
      {"menu_help_check_updates", event("tallyvine:desktop-check-updates"), {}},
      {"menu_open_command_palette", event("tallyvine:desktop-open-command-palette"), {}},
      {"menu_reload_view", event("tallyvine:desktop-reload-view"), {}},
      {"menu_account_logout", event("tallyvine:desktop-logout"), {}},
      {"menu_go_dashboard", navigation("dashboard"), {}},
      {"menu_go_pos", navigation("pos"), {}},
      {"menu_go_inventory", navigation("inventory"), {}},
      {"menu_go_settings", navigation("settings"), {}},
      {"menu_open_settings", navigation("settings"), {}},
      {"menu_go_support", navigation("support"), {}},
      {"menu_open_support", navigation("support"), {}},
      {"menu_help_support", navigation("support"), {}},
      {"menu_account_switch_profile", navigation("switch-profile"), {}},
      {"menu_account_plans", navigation("plans"), {}},
      {"menu_action_new_product", navigation("new-product"), {}},
      {"menu_action_clients", navigation("clients"), {}},
      {"menu_action_orders", navigation("orders"), {}},
      {"menu_action_invoices", navigation("invoices"), {}},
      {"tray_toggle_window", {}, hide},
      {"tray_check_updates", {}, event("tallyvine:desktop-check-updates")},
      {"tray_open_settings", {}, navigation("settings")},
      {"tray_open_support", {}, navigation("support")},
      {"tray_switch_profile", {}, navigation("switch-profile")},
      {"tray_logout", {}, event("tallyvine:desktop-logout")},
      {"tray_quit", {}, {"exit 0"}},
      {"MENU_QUIT", {}, {}},
      {"menu_quit ", {}, {}},
      {"", {}, {}},
      {"menu_unknown", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // Each handler gets a fresh host so that its log holds only its own calls.
    FakeHost bar_host;
    m::handle_menu_bar_entry(bar_host, c.id);
    EXPECT_EQ(bar_host.log, c.menu_bar);
    FakeHost tray_host;
    m::handle_tray_entry(tray_host, c.id);
    EXPECT_EQ(tray_host.log, c.tray);
  }
}

// Any listed entry must cause at least one host call, so adding an entry without a handler fails
// here.
TEST(MenuHandlers, EveryEntryHasAnAction) {
  for (const auto& e : m::menu_bar_entries()) {
    FakeHost host;
    m::handle_menu_bar_entry(host, e.id);
    EXPECT_FALSE(host.log.empty()) << e.id;
  }
  for (const auto& e : m::tray_entries()) {
    FakeHost host;
    m::handle_tray_entry(host, e.id);
    EXPECT_FALSE(host.log.empty()) << e.id;
  }
}

// Without a main window the shell events are still emitted, but the in-page evals and window
// operations are skipped. The toggle therefore logs nothing, and only the two emits remain.
TEST(MenuHandlers, NoMainWindowStillEmitsShellEvents) {
  FakeHost host;
  host.main_window = false;
  m::handle_menu_bar_entry(host, "menu_go_pos");
  m::handle_menu_bar_entry(host, "menu_toggle_window");
  m::handle_tray_entry(host, "tray_logout");
  EXPECT_EQ(host.log, (Log{"emit tallyvine:desktop-navigate \"pos\"", "emit tallyvine:desktop-logout null"}));
}

// The window is hidden when it is visible or minimized, including when visibility is reported
// false but minimized is true. A failed visibility query, modelled as nullopt, is treated as
// visible, while a failed minimized query is ignored. Otherwise the window is shown and then
// focused, in that order. With no main window, nothing happens.
TEST(MainWindowToggle, Table) {
  struct Case {
    const char* name;
    bool window;
    std::optional<bool> visible, minimized;
    Log want;
  } cases[] = {
      {"visible_is_hidden", true, true, false, {"hide"}},
      {"hidden_is_shown_and_focused", true, false, false, {"show", "focus"}},
      {"minimized_counts_as_visible", true, true, true, {"hide"}},
      {"minimized_reported_hidden_is_still_hidden", true, false, true, {"hide"}},
      {"failed_visibility_query_counts_as_visible", true, std::nullopt, false, {"hide"}},
      {"failed_minimized_query_ignored", true, false, std::nullopt, {"show", "focus"}},
      {"no_main_window", false, true, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    host.main_window = c.window;
    // A nullopt here makes the fake host fail that query rather than answer it.
    host.visible = c.visible;
    host.minimized = c.minimized;
    m::toggle_main_window(host);
    EXPECT_EQ(host.log, c.want);
  }
}

// With window operations set to fail, focus is still attempted after show fails, and both calls
// are logged.
TEST(MainWindowToggle, FocusIsTriedEvenWhenShowFails) {
  FakeHost host;
  host.visible = false;
  host.fail_window_ops = true;
  m::toggle_main_window(host);
  EXPECT_EQ(host.log, (Log{"show", "focus"}));
}

// The fake host remembers that show made the window visible, so the second toggle hides it.
TEST(MainWindowToggle, TwoTogglesRoundTrip) {
  FakeHost host;
  host.visible = false;
  m::toggle_main_window(host);
  m::toggle_main_window(host);
  EXPECT_EQ(host.log, (Log{"show", "focus", "hide"}));
}

}  // namespace
