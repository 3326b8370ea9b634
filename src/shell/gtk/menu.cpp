#include <cctype>

#include "backend.hpp"

namespace tallyvine::shell::gtk {

bool parse_accelerator(std::string_view text, guint* key, GdkModifierType* mods) {
  std::string gtk_form;
  std::string key_name;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t plus = text.find('+', start);
    // A trailing "+" is the plus key itself ("CmdOrCtrl++").
    if (plus == start && plus + 1 == text.size()) plus = std::string_view::npos;
    std::string_view word = text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
    std::string lower;
    for (char c : word) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (plus == std::string_view::npos) {
      key_name = std::string(word);
      break;
    }
    if (lower == "cmdorctrl" || lower == "commandorcontrol" || lower == "ctrl" || lower == "control")
      gtk_form += "<Control>";
    else if (lower == "shift")
      gtk_form += "<Shift>";
    else if (lower == "alt" || lower == "option")
      gtk_form += "<Alt>";
    else if (lower == "super" || lower == "meta" || lower == "cmd" || lower == "command")
      gtk_form += "<Super>";
    else
      return false;
    start = plus + 1;
  }
  if (key_name.empty()) return false;
  static const std::pair<std::string_view, std::string_view> named[] = {
      {",", "comma"}, {".", "period"}, {"+", "plus"}, {"-", "minus"}, {"=", "equal"}, {";", "semicolon"},
      {"/", "slash"}, {"`", "grave"},  {"[", "bracketleft"}, {"]", "bracketright"}, {"\\", "backslash"},
      {"'", "apostrophe"}, {"Space", "space"}, {"Enter", "Return"}, {"Esc", "Escape"}, {"Escape", "Escape"},
      {"Tab", "Tab"}, {"Delete", "Delete"}, {"Backspace", "BackSpace"}};
  std::string gtk_key = key_name;
  for (auto [from, to] : named)
    if (key_name == from) gtk_key = std::string(to);
  if (gtk_key.size() == 1 && std::isalpha(static_cast<unsigned char>(gtk_key[0])))
    gtk_key[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(gtk_key[0])));
  gtk_form += gtk_key;
  gtk_accelerator_parse(gtk_form.c_str(), key, mods);
  return *key != 0;
}

namespace {

struct Builder {
  AppImpl& app;
  GtkAccelGroup* accels;
  GtkWindow* window;

  Result<void> fill(GtkMenuShell* shell, const std::vector<MenuItem>& items) {
    for (const MenuItem& item : items) {
      if (auto* entry = std::get_if<MenuEntry>(&item.value)) {
        if (auto r = add_entry(shell, *entry); !r) return r;
      } else if (auto* role = std::get_if<MenuRoleEntry>(&item.value)) {
        add_role(shell, role->role);
      } else {
        auto r = submenu(std::get<Submenu>(item.value));
        if (!r) return std::unexpected(r.error());
        gtk_menu_shell_append(shell, *r);
      }
    }
    return {};
  }

  Result<GtkWidget*> submenu(const Submenu& sub) {
    GtkWidget* item = gtk_menu_item_new_with_label(sub.caption.c_str());
    GtkWidget* menu = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(menu), accels);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu);
    if (auto r = fill(GTK_MENU_SHELL(menu), sub.items); !r) {
      gtk_widget_destroy(item);
      return std::unexpected(r.error());
    }
    return item;
  }

  Result<void> add_entry(GtkMenuShell* shell, const MenuEntry& entry) {
    if (entry.id.empty()) return fail("a menu entry needs an id (caption \"" + entry.caption + "\")");
    GtkWidget* item = gtk_menu_item_new_with_label(entry.caption.c_str());
    gtk_widget_set_sensitive(item, entry.enabled);
    if (!entry.accelerator.empty()) {
      guint key = 0;
      GdkModifierType mods{};
      if (!parse_accelerator(entry.accelerator, &key, &mods)) {
        gtk_widget_destroy(item);
        return fail("invalid accelerator \"" + entry.accelerator + "\" on menu entry " + entry.id);
      }
      // Window accelerators are looked up before the key event reaches the
      // focused webview, so they work while a page has the focus.
      gtk_widget_add_accelerator(item, "activate", accels, key, mods, GTK_ACCEL_VISIBLE);
    }
    auto* id = g_strdup(entry.id.c_str());
    g_object_set_data_full(G_OBJECT(item), "tv-menu-id", id, g_free);
    g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* mi, gpointer owner) {
                       const char* menu_id = static_cast<const char*>(g_object_get_data(G_OBJECT(mi), "tv-menu-id"));
                       static_cast<AppImpl*>(owner)->menu_activated(menu_id);
                     }),
                     &app);
    gtk_menu_shell_append(shell, item);
    return {};
  }

  void add_role(GtkMenuShell* shell, MenuRole role) {
    const char* caption = nullptr;
    GCallback action = nullptr;
    switch (role) {
      case MenuRole::separator:
        gtk_menu_shell_append(shell, gtk_separator_menu_item_new());
        return;
      // These exist only in the macOS application menu.
      case MenuRole::services:
      case MenuRole::hide:
      case MenuRole::hide_others:
      case MenuRole::show_all:
        return;
      case MenuRole::about:
        caption = "Acerca de";
        action = G_CALLBACK(+[](GtkMenuItem*, gpointer win) {
          GtkWidget* dialog = gtk_about_dialog_new();
          gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(win));
          gtk_dialog_run(GTK_DIALOG(dialog));
          gtk_widget_destroy(dialog);
        });
        break;
      case MenuRole::minimize:
        caption = "Minimizar";
        action = G_CALLBACK(+[](GtkMenuItem*, gpointer win) { gtk_window_iconify(GTK_WINDOW(win)); });
        break;
      case MenuRole::maximize:
        caption = "Maximizar";
        action = G_CALLBACK(+[](GtkMenuItem*, gpointer win) {
          if (gtk_window_is_maximized(GTK_WINDOW(win))) gtk_window_unmaximize(GTK_WINDOW(win));
          else gtk_window_maximize(GTK_WINDOW(win));
        });
        break;
      case MenuRole::close_window:
        caption = "Cerrar ventana";
        action = G_CALLBACK(+[](GtkMenuItem*, gpointer win) { gtk_window_close(GTK_WINDOW(win)); });
        break;
      case MenuRole::quit: {
        GtkWidget* item = gtk_menu_item_new_with_label("Salir");
        g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer a) { static_cast<AppImpl*>(a)->exit(0); }),
                         &app);
        gtk_menu_shell_append(shell, item);
        return;
      }
    }
    GtkWidget* item = gtk_menu_item_new_with_label(caption);
    g_signal_connect(item, "activate", action, window);
    gtk_menu_shell_append(shell, item);
  }
};

}  // namespace

Result<GtkWidget*> build_menu_bar(AppImpl& app, const MenuBar& menu, GtkAccelGroup* accels, GtkWindow* window) {
  GtkWidget* bar = gtk_menu_bar_new();
  Builder b{app, accels, window};
  for (const Submenu& sub : menu.submenus) {
    auto item = b.submenu(sub);
    if (!item) {
      gtk_widget_destroy(bar);
      return std::unexpected(item.error());
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), *item);
  }
  return bar;
}

}  // namespace tallyvine::shell::gtk
