/*
 * Turns a neutral MenuBar into a GTK menu bar: build_menu_bar passes each submenu to Builder,
 * which recurses into nested submenus, adds custom entries and maps standard roles to GTK actions.
 * A custom entry keeps its id on its widget and reports activation to the app by that id, while
 * role items act on the window that was passed in, and quit ends the app. On any error the widgets
 * built so far are destroyed and the error is returned, so the caller gets either a complete bar
 * or none. Every accelerator goes into the one accel group that was passed in.
 */
#include <tallyvine/shell/accelerator.hpp>

#include "backend.hpp"

namespace tallyvine::shell::gtk {

namespace {

// The accelerator in GTK's form, as a key and modifiers; false when GTK knows
// no such key.
bool gtk_accelerator(std::string_view text, guint* key, GdkModifierType* mods) {
  // Rebuilds the parsed accelerator in GTK's markup: control and shift with key "S" give
  // "<Control><Shift>S".
  auto a = parse_accelerator(text);
  if (!a) return false;
  std::string gtk_form;
  if (a->control) gtk_form += "<Control>";
  if (a->shift) gtk_form += "<Shift>";
  if (a->alt) gtk_form += "<Alt>";
  if (a->super) gtk_form += "<Super>";
  gtk_form += a->key;
  gtk_accelerator_parse(gtk_form.c_str(), key, mods);
  // gtk_accelerator_parse leaves the key at 0 when it cannot read the text.
  return *key != 0;
}

// Borrows the app, the accel group and the window; &app and window are stored as signal data, so
// both must outlive the menu items.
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
        // Entries and roles were handled above, so std::get takes the remaining case as a Submenu
        // and would throw bad_variant_access for any other alternative.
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
    // Every submenu shares the one accel group, so each entry's accelerator is registered in the
    // same place.
    gtk_menu_set_accel_group(GTK_MENU(menu), accels);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu);
    if (auto r = fill(GTK_MENU_SHELL(menu), sub.items); !r) {
      // Destroying the item also destroys its attached submenu and the children filled in so far.
      gtk_widget_destroy(item);
      return std::unexpected(r.error());
    }
    return item;
  }

  Result<void> add_entry(GtkMenuShell* shell, const MenuEntry& entry) {
    // The id is required because activation reports nothing else about the entry.
    if (entry.id.empty()) return fail("a menu entry needs an id (caption \"" + entry.caption + "\")");
    GtkWidget* item = gtk_menu_item_new_with_label(entry.caption.c_str());
    gtk_widget_set_sensitive(item, entry.enabled);
    if (!entry.accelerator.empty()) {
      guint key = 0;
      GdkModifierType mods{};
      if (!gtk_accelerator(entry.accelerator, &key, &mods)) {
        gtk_widget_destroy(item);
        return fail("invalid accelerator \"" + entry.accelerator + "\" on menu entry " + entry.id);
      }
      // Window accelerators are looked up before the key event reaches the
      // focused webview, so they work while a page has the focus.
      gtk_widget_add_accelerator(item, "activate", accels, key, mods, GTK_ACCEL_VISIBLE);
    }
    auto* id = g_strdup(entry.id.c_str());
    // The copied id lives on the widget and is freed with g_free when the widget goes.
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
      case MenuRole::separator: gtk_menu_shell_append(shell, gtk_separator_menu_item_new()); return;
      // These exist only in the macOS application menu.
      case MenuRole::services:
      case MenuRole::hide:
      case MenuRole::hide_others:
      case MenuRole::show_all: return;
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
        g_signal_connect(item, "activate",
                         G_CALLBACK(+[](GtkMenuItem*, gpointer a) { static_cast<AppImpl*>(a)->exit(0); }), &app);
        gtk_menu_shell_append(shell, item);
        return;
      }
    }
    GtkWidget* item = gtk_menu_item_new_with_label(caption);
    // Each role handler gets the window given to build_menu_bar, not the app.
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
      // Destroying the bar also destroys the submenus already appended to it.
      gtk_widget_destroy(bar);
      return std::unexpected(item.error());
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), *item);
  }
  return bar;
}

}  // namespace tallyvine::shell::gtk
