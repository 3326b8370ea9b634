#pragma once
// The notification-area icon of the desktop shell. On Windows it is a
// Shell_NotifyIcon icon with the program's own icon group (the PNG and its
// fallback are Linux's), and create() is called on the user-interface thread
// with its message loop. On a desktop with a
// StatusNotifierWatcher (KDE Plasma, GNOME with the AppIndicator extension,
// XFCE's status notifier plugin, waybar, ...) it is a StatusNotifierItem whose
// menu is served over com.canonical.dbusmenu; where no watcher is on the
// session bus it is an XEmbed icon for the older system trays. It switches
// between the two when a watcher appears or goes away.
//
// Everything here must be used on the GTK main thread, after GTK has been
// initialised, inside the application's running GLib main loop: the icon does
// its D-Bus work and calls its callbacks from that loop.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tallyvine/settings.hpp"
#include "tallyvine/shell/result.hpp"

namespace tallyvine::shell {

// Which kind of icon is currently shown.
enum class TrayMode {
  status_notifier,  // registered with org.kde.StatusNotifierWatcher
  xembed,           // no watcher (or it refused us): a GtkStatusIcon
};

// 8-bit RGBA pixels, not premultiplied, rows packed without padding
// (pixels.size() == width * height * 4).
struct RgbaImage {
  std::span<const std::uint8_t> pixels;
  int width = 0;
  int height = 0;
};

struct TrayMenuItem {
  std::string id;     // handed to on_menu_item; non-empty and unique in the menu
  std::string label;  // shown as is (no mnemonic underscores)
};

struct TrayOptions {
  std::string id{settings::app_identifier};     // the item's Id; non-empty
  std::string title{settings::product_name};    // Title property; may be empty
  std::string tooltip{settings::product_name};  // tooltip text; may be empty
  // The icon as PNG bytes. If it cannot be decoded, `fallback_icon` is used.
  // Both are copied during create(), so they only need to live for the call.
  std::span<const std::uint8_t> icon_png;
  RgbaImage fallback_icon;
  // The menu entries top to bottom, no separators.
  std::vector<TrayMenuItem> menu;
  // A primary (left) click on the icon. The caller toggles its window here.
  std::function<void()> on_activate;
  // A menu entry was chosen, by the host's menu or by our own popup.
  std::function<void(std::string_view id)> on_menu_item;
};

// The icon stays registered while this object lives; destroying it releases
// the bus name and the exported objects, so hosts drop the icon at once.
// Do not destroy it from inside one of its own callbacks: ask the main loop to
// do it (quitting the loop and destroying afterwards is the usual way).
class Tray {
 public:
  // Fails with a readable message when the icon cannot be built: the PNG is
  // unusable and so is the fallback, a menu id is empty or repeated, a text is
  // not UTF-8, GTK is not initialised, the item cannot be exported on the
  // session bus, or another Tray is alive in this process (the item's object
  // path is fixed). No watcher, or no session bus at all, is not an error: the
  // icon is then an XEmbed one.
  static Result<Tray> create(TrayOptions options);

  Tray(Tray&&) noexcept;
  Tray& operator=(Tray&&) noexcept;
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;
  ~Tray();

  // A moved-from Tray may only be destroyed or assigned to.
#ifndef _WIN32
  TrayMode mode() const;
  // The well-known bus name the item owns ("org.kde.StatusNotifierItem-<pid>-<n>"),
  // empty when there is no session bus.
  const std::string& bus_name() const;
  // True when the PNG could not be decoded and the fallback pixels are shown.
  bool uses_fallback_icon() const;
#endif

  // The backend part. Its definition is private to the tray library; tests of
  // the library reach it through the library's internal header.
  struct Native;
  Native& native() { return *native_; }

 private:
  explicit Tray(std::unique_ptr<Native> native);
  std::unique_ptr<Native> native_;
};

}  // namespace tallyvine::shell
