#pragma once
// The GTK/GDBus part of Tray. Private to the tray library and its tests.
#include <gtk/gtk.h>
#include <libdbusmenu-glib/server.h>

#include <string>
#include <vector>

#include "glib_handle.hpp"
#include "icon.hpp"
#include "tallyvine/shell/tray.hpp"

namespace tallyvine::shell {

struct Tray::Native {
  Native() = default;
  Native(const Native&) = delete;
  Native& operator=(const Native&) = delete;
  ~Native();

  // What the item publishes.
  std::string id;
  std::string title;
  std::string tooltip;
  std::vector<TrayMenuItem> menu_items;
  std::function<void()> on_activate;
  std::function<void(std::string_view)> on_menu_item;
  tray_detail::IconSet icon;

  // StatusNotifierItem over D-Bus.
  tray_detail::Ref<GDBusConnection> bus;
  std::string bus_name;
  guint object_registration = 0;
  guint name_owner_id = 0;
  guint watcher_watch_id = 0;
  bool name_acquired = false;
  bool watcher_present = false;
  bool registered = false;                           // the watcher accepted RegisterStatusNotifierItem
  bool registration_failed = false;                  // the watcher refused it; cleared when a watcher (re)appears
  bool name_lost = false;                            // the bus would not give us bus_name
  std::string watcher_owner;                         // unique name of the watcher we registered with
  tray_detail::Ref<GCancellable> registration_call;  // the pending RegisterStatusNotifierItem

  // The menu: served over com.canonical.dbusmenu, and as a GtkMenu for the
  // XEmbed icon and for hosts that ask us to show the menu ourselves.
  tray_detail::Ref<DbusmenuServer> menu_server;
  tray_detail::Ref<DbusmenuMenuitem> menu_root;
  tray_detail::Ref<GtkWidget> popup_menu;

  // The XEmbed icon, created the first time no watcher is available.
  tray_detail::Ref<GtkStatusIcon> status_icon;

  TrayMode mode = TrayMode::xembed;

  // Fires the callbacks; exceptions stop here, they never cross a GLib callback.
  void activate();
  void menu_item_chosen(std::size_t index);

  // Brings mode, registration and the XEmbed icon in line with the state above.
  void update();
  void try_register();
  void show_popup_at(int x, int y);
  void show_popup_for_status_icon(guint button, guint32 time);
};

namespace tray_detail {
inline constexpr const char* kItemPath = "/StatusNotifierItem";
inline constexpr const char* kMenuPath = "/MenuBar";
inline constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
inline constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
inline constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
inline constexpr const char* kWatcherInterface = "org.kde.StatusNotifierWatcher";
}  // namespace tray_detail

}  // namespace tallyvine::shell
