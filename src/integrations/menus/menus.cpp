/*
 * Keeps the menu bar and the tray menu as compile-time tables and converts them into the shell's
 * menu types when asked. The bar layout names entries by id, and a static_assert checks at build
 * time that every named id exists, so the conversion can dereference entries without checks.
 * Activation runs the other way: the handlers compare the id against fixed strings and a
 * navigation table, then quit, toggle the main window, or send a page event or navigation request.
 * Unrecognized ids are ignored, because the shell passes every custom entry to both handlers.
 */
#include "tallyvine/integrations/menus.hpp"

#include <array>

#include <tallyvine/settings.hpp>

#include "tallyvine/integrations/page_events.hpp"

namespace tallyvine::integrations::menus {
namespace {

// The order here is the order menu_bar_entries() exposes; placement comes from the layout arrays
// below, which use each of these 21 ids once. Captions repeat (Configuración, Soporte, Buscar
// actualizaciones) but ids do not.
constexpr std::array<Entry, 21> bar_entries = {{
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
}};

// A linear search; being constexpr, it runs at compile time inside the layout arrays. It returns
// null for an unknown id.
constexpr const Entry* entry(std::string_view id) {
  for (const Entry& e : bar_entries)
    if (e.id == id) return &e;
  return nullptr;
}

// The layout refers to the entries by id, and a role or a separator by the
// shell's menu role; menu_bar() turns it into the shell's menu type.
struct Item {
  // Chooses which field applies: entry when true, role when false.
  bool is_entry = false;
  const Entry* entry = nullptr;  // for an entry; null when its id is unknown
  shell::MenuRole role = shell::MenuRole::separator;
};
using Role = shell::MenuRole;

// An entry item keeps role at its default, separator, which is ignored because is_entry is true.
constexpr Item e(std::string_view id) { return Item{true, entry(id)}; }
constexpr Item sep() { return Item{false, nullptr, Role::separator}; }
constexpr Item role(Role r) { return Item{false, nullptr, r}; }

// A submenu of the layout; the first one's caption is the product's name.
struct Submenu {
  std::string_view caption;
  // Points into the constexpr arrays below, which have static storage, so the span never dangles.
  std::span<const Item> items;
};

// The about role comes first and quit comes last.
constexpr std::array app_items = {
    role(Role::about),
    role(Role::services),
    sep(),
    e("menu_check_updates"),
    e("menu_open_command_palette"),
    e("menu_open_settings"),
    e("menu_open_support"),
    sep(),
    role(Role::hide),
    role(Role::hide_others),
    role(Role::show_all),
    sep(),
    e("menu_quit"),
};
constexpr std::array go_items = {
    e("menu_go_dashboard"), e("menu_go_pos"),     e("menu_go_inventory"), sep(),
    e("menu_go_settings"),  e("menu_go_support"),
};
constexpr std::array action_items = {
    e("menu_action_new_product"),
    e("menu_action_clients"),
    e("menu_action_orders"),
    e("menu_action_invoices"),
};
constexpr std::array account_items = {
    e("menu_account_switch_profile"),
    e("menu_account_plans"),
    sep(),
    e("menu_account_logout"),
};
constexpr std::array window_items = {
    e("menu_toggle_window"), e("menu_reload_view"), sep(),
    role(Role::minimize),    role(Role::maximize),  role(Role::close_window),
};
constexpr std::array help_items = {e("menu_help_support"), e("menu_help_check_updates")};

// The first submenu takes the product's name as its caption.
constexpr std::array<Submenu, 6> bar = {{
    {settings::product_name, app_items},
    {"Ir a", go_items},
    {"Acciones", action_items},
    {"Cuenta", account_items},
    {"Ventana", window_items},
    {"Ayuda", help_items},
}};

// The first caption ends with the product's name.
constexpr std::string_view tray_toggle_caption = "Mostrar/Ocultar ";
// The toggle caption is completed at run time in tray_entries().
constexpr std::array<Entry, 7> tray = {{
    {"tray_toggle_window", tray_toggle_caption, ""},
    {"tray_check_updates", "Buscar actualizaciones", ""},
    {"tray_open_settings", "Configuración", ""},
    {"tray_open_support", "Soporte", ""},
    {"tray_switch_profile", "Cambiar perfil", ""},
    {"tray_logout", "Cerrar sesión", ""},
    {"tray_quit", "Salir", ""},
}};

// Every entry the layout names must exist; a typo fails the build.
constexpr bool layout_complete() {
  // Checks only that each named id exists, not that each entry is placed exactly once.
  for (const Submenu& s : bar)
    for (const Item& i : s.items)
      if (i.is_entry && i.entry == nullptr) return false;
  return true;
}
static_assert(layout_complete());

struct Navigation {
  std::string_view id;
  std::string_view target;
};

// Several ids share a target: menu_go_settings and menu_open_settings both lead to "settings", and
// three ids lead to "support". An id listed here is reached only if none of the explicit checks in
// handle_menu_bar_entry matched it first.
constexpr std::array<Navigation, 14> bar_navigation = {{
    {"menu_go_dashboard", "dashboard"},
    {"menu_go_pos", "pos"},
    {"menu_go_inventory", "inventory"},
    {"menu_go_settings", "settings"},
    {"menu_open_settings", "settings"},
    {"menu_go_support", "support"},
    {"menu_open_support", "support"},
    {"menu_help_support", "support"},
    {"menu_account_switch_profile", "switch-profile"},
    {"menu_account_plans", "plans"},
    {"menu_action_new_product", "new-product"},
    {"menu_action_clients", "clients"},
    {"menu_action_orders", "orders"},
    {"menu_action_invoices", "invoices"},
}};

}  // namespace

std::span<const Entry> menu_bar_entries() { return bar_entries; }

namespace {

// For an entry, i.entry is non-null because layout_complete() is asserted. The strings are copied
// out of the views so the shell owns them.
shell::MenuItem menu_item(const Item& i) {
  if (!i.is_entry) return {shell::MenuRoleEntry{i.role}};
  return {shell::MenuEntry{std::string(i.entry->id), std::string(i.entry->caption), std::string(i.entry->accelerator)}};
}

}  // namespace

// Keeps the order of the submenus and of their items, so the native menu matches the layout.
shell::MenuBar menu_bar() {
  shell::MenuBar out;
  for (const Submenu& sub : bar) {
    shell::Submenu submenu{std::string(sub.caption), {}};
    for (const Item& i : sub.items) submenu.items.push_back(menu_item(i));
    out.submenus.push_back(std::move(submenu));
  }
  return out;
}

std::vector<shell::MenuEntry> tray_entries() {
  std::vector<shell::MenuEntry> out;
  for (const Entry& e : tray) {
    std::string caption(e.caption);
    // For example, "Mostrar/Ocultar " followed by the product name; the trailing space in the
    // constant separates the two.
    if (e.id == "tray_toggle_window") caption += settings::product_name;
    out.push_back({std::string(e.id), std::move(caption), std::string(e.accelerator)});
  }
  return out;
}

// The explicit ids are checked first, then the table. For "menu_go_pos" the table gives "pos",
// which is sent as the navigation detail; an unknown id, such as a tray id, falls off the end and
// nothing happens.
void handle_menu_bar_entry(Host& host, std::string_view id) {
  if (id == "menu_quit") return quit(host, 0);
  if (id == "menu_toggle_window") return toggle_main_window(host);
  if (id == "menu_check_updates" || id == "menu_help_check_updates")
    return page_events::send_page_event(host, page_events::check_updates);
  if (id == "menu_open_command_palette") return page_events::send_page_event(host, page_events::open_command_palette);
  if (id == "menu_reload_view") return page_events::send_page_event(host, page_events::reload_view);
  if (id == "menu_account_logout") return page_events::send_page_event(host, page_events::logout);
  for (const Navigation& n : bar_navigation)
    if (n.id == id) return page_events::send_navigation_request(host, n.target);
}

// Mirrors the matching bar actions, with the navigation targets written inline.
void handle_tray_entry(Host& host, std::string_view id) {
  if (id == "tray_toggle_window") return toggle_main_window(host);
  if (id == "tray_check_updates") return page_events::send_page_event(host, page_events::check_updates);
  if (id == "tray_open_settings") return page_events::send_navigation_request(host, "settings");
  if (id == "tray_open_support") return page_events::send_navigation_request(host, "support");
  if (id == "tray_switch_profile") return page_events::send_navigation_request(host, "switch-profile");
  if (id == "tray_logout") return page_events::send_page_event(host, page_events::logout);
  if (id == "tray_quit") return quit(host, 0);
}

void toggle_main_window(Host& host) {
  // Without a main window there is nothing to query or change.
  if (!host.has_main_window()) return;
  // Minimized still counts as visible: the toggle hides, it never restores.
  bool visible = host.main_window_visible().value_or(true) || host.main_window_minimized().value_or(false);
  // Not visible and not minimized means show, then focus. A minimized window, or a visibility
  // query that failed (treated as visible), means hide.
  if (visible) {
    (void)host.hide_main_window();
  } else {
    (void)host.show_main_window();
    (void)host.focus_main_window();
  }
}

// Both handlers pass 0 as the exit code.
void quit(Host& host, int code) { host.exit(code); }

}  // namespace tallyvine::integrations::menus
