#include <unistd.h>

#include <cstdio>
#include <exception>
#include <set>
#include <utility>

#include "native.hpp"

namespace tallyvine::shell {
namespace {

using tray_detail::CharHandle;
using tray_detail::ErrorHandle;
using tray_detail::Ref;
using tray_detail::VariantHandle;

// The object paths are fixed (a watcher finds an item that registered by bus
// name at /StatusNotifierItem), so one process shows one tray icon at a time.
bool g_tray_alive = false;
unsigned g_tray_serial = 0;

constexpr const char kItemXml[] = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// dbusmenu hosts treat "_" as a mnemonic marker; a doubled one shows as itself.
std::string dbusmenu_label(std::string_view label) {
  std::string out;
  out.reserve(label.size());
  for (char c : label) {
    out += c;
    if (c == '_') out += '_';
  }
  return out;
}

// ---- StatusNotifierItem object -------------------------------------------

void item_method_call(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* params,
                      GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<Tray::Native*>(data);
  const std::string_view name(method);
  // The reply goes out first: the callbacks may quit the application, and the
  // host should not wait for a timeout because of that.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  if (name == "Activate") {
    self->activate();
  } else if (name == "ContextMenu") {
    gint32 x = 0;
    gint32 y = 0;
    g_variant_get(params, "(ii)", &x, &y);
    self->show_popup_at(x, y);
  }
  // SecondaryActivate (middle click) and Scroll have no meaning for this item.
}

GVariant* empty_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

GVariant* item_get_property(GDBusConnection*, const char*, const char*, const char*, const char* property,
                            GError** error, gpointer data) {
  auto* self = static_cast<Tray::Native*>(data);
  const std::string_view p(property);
  if (p == "Category") return g_variant_new_string("ApplicationStatus");
  if (p == "Id") return g_variant_new_string(self->id.c_str());
  if (p == "Title") return g_variant_new_string(self->title.c_str());
  if (p == "Status") return g_variant_new_string("Active");
  if (p == "WindowId") return g_variant_new_int32(0);
  if (p == "IconPixmap") return g_variant_ref(self->icon.pixmaps.get());
  if (p == "IconThemePath" || p == "IconName" || p == "OverlayIconName" || p == "AttentionIconName" ||
      p == "AttentionMovieName")
    return g_variant_new_string("");
  if (p == "OverlayIconPixmap" || p == "AttentionIconPixmap") return empty_pixmaps();
  if (p == "ToolTip") return g_variant_new("(s@a(iiay)ss)", "", empty_pixmaps(), self->tooltip.c_str(), "");
  if (p == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (p == "Menu") return g_variant_new_object_path(tray_detail::kMenuPath);
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No such property: %s", property);
  return nullptr;
}

const GDBusInterfaceVTable kItemVTable = {item_method_call, item_get_property, nullptr, {}};

// ---- Bus name and watcher ------------------------------------------------

void on_name_acquired(GDBusConnection*, const char*, gpointer data) {
  auto* self = static_cast<Tray::Native*>(data);
  self->name_acquired = true;
  self->update();
}

void on_name_lost(GDBusConnection*, const char*, gpointer data) {
  // The name carries the pid and a serial, so losing it means the bus refused
  // or dropped us; without it a watcher cannot reach the item.
  auto* self = static_cast<Tray::Native*>(data);
  self->name_acquired = false;
  self->name_lost = true;
  self->registered = false;
  self->update();
}

void on_watcher_appeared(GDBusConnection*, const char*, const char* owner, gpointer data) {
  auto* self = static_cast<Tray::Native*>(data);
  if (self->watcher_present && self->watcher_owner == owner) return;
  // A new watcher process knows nothing of us: register again.
  if (self->registration_call) g_cancellable_cancel(self->registration_call.get());
  self->registration_call.reset();
  self->watcher_present = true;
  self->watcher_owner = owner;
  self->registered = false;
  self->registration_failed = false;
  self->update();
}

void on_watcher_vanished(GDBusConnection*, const char*, gpointer data) {
  auto* self = static_cast<Tray::Native*>(data);
  if (self->registration_call) g_cancellable_cancel(self->registration_call.get());
  self->registration_call.reset();
  self->watcher_present = false;
  self->watcher_owner.clear();
  self->registered = false;
  self->update();
}

void on_registered(GObject* source, GAsyncResult* result, gpointer data) {
  GError* raw = nullptr;
  VariantHandle reply = VariantHandle::adopt(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
  ErrorHandle err(raw);
  // A cancelled call belongs to a watcher that is gone or to a tray that is
  // being destroyed: `data` may already be freed.
  if (err && g_error_matches(err.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  auto* self = static_cast<Tray::Native*>(data);
  self->registration_call.reset();
  if (err) {
    g_debug("tray: the StatusNotifierWatcher refused the item: %s", err->message);
    self->registration_failed = true;
  } else {
    self->registered = true;
  }
  self->update();
}

// ---- Menus ---------------------------------------------------------------

void on_dbusmenu_activated(DbusmenuMenuitem* item, guint, gpointer data) {
  const gint id = dbusmenu_menuitem_get_id(item);
  if (id > 0) static_cast<Tray::Native*>(data)->menu_item_chosen(std::size_t(id - 1));
}

void on_gtk_menu_activated(GtkMenuItem* item, gpointer data) {
  const auto index = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(item), "tallyvine-tray-index"));
  static_cast<Tray::Native*>(data)->menu_item_chosen(index);
}

gboolean on_status_icon_released(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
  // Only a released left button toggles; presses, double clicks and the other
  // buttons do not (the right button opens the menu through popup-menu).
  if (event->type == GDK_BUTTON_RELEASE && event->button == GDK_BUTTON_PRIMARY)
    static_cast<Tray::Native*>(data)->activate();
  return FALSE;
}

void on_status_icon_popup(GtkStatusIcon*, guint button, guint32 time, gpointer data) {
  static_cast<Tray::Native*>(data)->show_popup_for_status_icon(button, time);
}

}  // namespace

// ---- Tray::Native ----------------------------------------------------------

void Tray::Native::activate() {
  if (!on_activate) return;
  try {
    on_activate();
  } catch (const std::exception& e) {
    g_warning("tray: the activate handler threw: %s", e.what());
  } catch (...) {
    g_warning("tray: the activate handler threw");
  }
}

void Tray::Native::menu_item_chosen(std::size_t index) {
  if (index >= menu_items.size() || !on_menu_item) return;
  try {
    on_menu_item(menu_items[index].id);
  } catch (const std::exception& e) {
    g_warning("tray: the menu handler threw: %s", e.what());
  } catch (...) {
    g_warning("tray: the menu handler threw");
  }
}

void Tray::Native::try_register() {
  if (!bus || !name_acquired || registered || registration_call) return;
  registration_call = Ref<GCancellable>::adopt(g_cancellable_new());
  g_dbus_connection_call(bus.get(), tray_detail::kWatcherName, tray_detail::kWatcherPath,
                         tray_detail::kWatcherInterface, "RegisterStatusNotifierItem",
                         g_variant_new("(s)", bus_name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                         registration_call.get(), on_registered, this);
}

void Tray::Native::update() {
  const bool use_watcher = bus && watcher_present && !registration_failed && !name_lost;
  mode = use_watcher ? TrayMode::status_notifier : TrayMode::xembed;
  if (use_watcher) try_register();

  // GtkStatusIcon is deprecated in GTK 3 but remains the only XEmbed tray icon
  // GTK offers; it goes away with a port to GTK 4, where the StatusNotifierItem
  // path is the only one.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  if (mode == TrayMode::xembed && !status_icon) {
    status_icon = Ref<GtkStatusIcon>::adopt(gtk_status_icon_new_from_pixbuf(icon.largest.get()));
    gtk_status_icon_set_name(status_icon.get(), id.c_str());
    if (!title.empty()) gtk_status_icon_set_title(status_icon.get(), title.c_str());
    if (!tooltip.empty()) gtk_status_icon_set_tooltip_text(status_icon.get(), tooltip.c_str());
    g_signal_connect(status_icon.get(), "button-release-event", G_CALLBACK(on_status_icon_released), this);
    g_signal_connect(status_icon.get(), "popup-menu", G_CALLBACK(on_status_icon_popup), this);
  }
  if (status_icon) gtk_status_icon_set_visible(status_icon.get(), mode == TrayMode::xembed);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

void Tray::Native::show_popup_at(int x, int y) {
  // Hosts that read the Menu property show the dbusmenu themselves and never
  // call ContextMenu; for those that do, the same entries pop up at the point
  // they give. Screen coordinates only mean something on X11: on Wayland a
  // popup needs a parent surface we do not have, so the call is ignored there.
  GdkDisplay* display = gdk_display_get_default();
  if (!display || std::string_view(G_OBJECT_TYPE_NAME(display)) != "GdkX11Display") return;
  GdkWindow* root = gdk_screen_get_root_window(gdk_display_get_default_screen(display));
  const GdkRectangle at = {x, y, 1, 1};
  // The request came over D-Bus, not from an input event, but GTK takes its
  // pointer grab from a trigger event; a button press on the root window at
  // the given point, from the seat's pointer, stands in for the host's click.
  GdkEvent* trigger = gdk_event_new(GDK_BUTTON_PRESS);
  trigger->button.window = GDK_WINDOW(g_object_ref(root));
  trigger->button.time = GDK_CURRENT_TIME;
  trigger->button.button = GDK_BUTTON_SECONDARY;
  trigger->button.x = trigger->button.x_root = x;
  trigger->button.y = trigger->button.y_root = y;
  gdk_event_set_device(trigger, gdk_seat_get_pointer(gdk_display_get_default_seat(display)));
  gtk_menu_popup_at_rect(GTK_MENU(popup_menu.get()), root, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                         trigger);
  gdk_event_free(trigger);
}

void Tray::Native::show_popup_for_status_icon(guint button, guint32 time) {
  // gtk_status_icon_position_menu is the only way to place a menu next to an
  // XEmbed icon; it is deprecated with GtkStatusIcon itself.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_menu_popup(GTK_MENU(popup_menu.get()), nullptr, nullptr, gtk_status_icon_position_menu, status_icon.get(), button,
                 time);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

Tray::Native::~Native() {
  if (watcher_watch_id) g_bus_unwatch_name(watcher_watch_id);
  if (name_owner_id) g_bus_unown_name(name_owner_id);
  if (registration_call) g_cancellable_cancel(registration_call.get());
  if (object_registration) g_dbus_connection_unregister_object(bus.get(), object_registration);
  if (menu_root) {
    for (GList* l = dbusmenu_menuitem_get_children(menu_root.get()); l; l = l->next)
      g_signal_handlers_disconnect_by_data(l->data, this);
  }
  menu_server.reset();
  menu_root.reset();
  if (popup_menu) gtk_widget_destroy(popup_menu.get());
  popup_menu.reset();
  if (status_icon) {
    g_signal_handlers_disconnect_by_data(status_icon.get(), this);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_status_icon_set_visible(status_icon.get(), FALSE);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
  status_icon.reset();
  g_tray_alive = false;
}

// ---- Tray --------------------------------------------------------------------

Result<Tray> Tray::create(TrayOptions options) {
  if (options.id.empty()) return fail("the tray icon needs an id");
  // Every text goes out as a D-Bus string, which must be UTF-8.
  auto utf8 = [](const std::string& s) { return g_utf8_validate(s.data(), gssize(s.size()), nullptr) != FALSE; };
  if (!utf8(options.id) || !utf8(options.title) || !utf8(options.tooltip))
    return fail("the tray icon's id, title and tooltip must be UTF-8");
  std::set<std::string_view> seen;
  for (const auto& item : options.menu) {
    if (!utf8(item.id) || !utf8(item.label)) return fail("a tray menu entry is not UTF-8");
    if (item.id.empty()) return fail("the tray menu entry \"" + item.label + "\" has no id");
    if (!seen.insert(item.id).second) return fail("the tray menu id " + item.id + " is used twice");
  }
  if (!gdk_display_get_default()) return fail("the tray icon needs GTK to be initialised");
  if (g_tray_alive) return fail("a tray icon already exists in this process");

  auto icon = tray_detail::make_icon_set(options.icon_png, options.fallback_icon);
  if (!icon) return fail(icon.error());

  auto n = std::make_unique<Native>();
  g_tray_alive = true;  // from here on ~Native clears it, whatever happens
  n->id = std::move(options.id);
  n->title = std::move(options.title);
  n->tooltip = std::move(options.tooltip);
  n->menu_items = std::move(options.menu);
  n->on_activate = std::move(options.on_activate);
  n->on_menu_item = std::move(options.on_menu_item);
  n->icon = std::move(*icon);

  // The popup twin of the dbusmenu, for the XEmbed icon and ContextMenu.
  n->popup_menu = Ref<GtkWidget>::adopt(gtk_menu_new());
  for (std::size_t i = 0; i < n->menu_items.size(); ++i) {
    GtkWidget* entry = gtk_menu_item_new_with_label(n->menu_items[i].label.c_str());
    g_object_set_data(G_OBJECT(entry), "tallyvine-tray-index", GSIZE_TO_POINTER(i));
    g_signal_connect(entry, "activate", G_CALLBACK(on_gtk_menu_activated), n.get());
    gtk_widget_show(entry);
    gtk_menu_shell_append(GTK_MENU_SHELL(n->popup_menu.get()), entry);
  }

  // Without a session bus there is no watcher to find: the XEmbed icon still
  // works on an X11 desktop, so this is not an error.
  GError* raw = nullptr;
  n->bus = Ref<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  if (!n->bus) {
    ErrorHandle err(raw);
    g_debug("tray: no session bus (%s); showing an XEmbed icon", err->message);
    n->update();
    return Tray(std::move(n));
  }

  {
    tray_detail::NodeInfoHandle node(g_dbus_node_info_new_for_xml(kItemXml, nullptr));
    n->object_registration = g_dbus_connection_register_object(
        n->bus.get(), tray_detail::kItemPath, node->interfaces[0], &kItemVTable, n.get(), nullptr, &raw);
    if (!n->object_registration) {
      ErrorHandle err(raw);
      return fail(std::string("the tray item cannot be exported: ") + err->message);
    }
  }

  n->menu_root = Ref<DbusmenuMenuitem>::adopt(dbusmenu_menuitem_new_with_id(0));
  for (std::size_t i = 0; i < n->menu_items.size(); ++i) {
    auto entry = Ref<DbusmenuMenuitem>::adopt(dbusmenu_menuitem_new_with_id(int(i + 1)));
    const std::string label = dbusmenu_label(n->menu_items[i].label);
    dbusmenu_menuitem_property_set(entry.get(), DBUSMENU_MENUITEM_PROP_LABEL, label.c_str());
    g_signal_connect(entry.get(), DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(on_dbusmenu_activated), n.get());
    if (!dbusmenu_menuitem_child_append(n->menu_root.get(), entry.get()))
      return fail("the tray menu entry " + n->menu_items[i].id + " cannot be added");
  }
  n->menu_server = Ref<DbusmenuServer>::adopt(dbusmenu_server_new(tray_detail::kMenuPath));
  if (!n->menu_server) return fail("the tray menu cannot be served");
  dbusmenu_server_set_root(n->menu_server.get(), n->menu_root.get());

  // Whether a watcher runs decides the first mode at once, so an XEmbed icon
  // appears without waiting for the name watch to report.
  VariantHandle owner = VariantHandle::adopt(
      g_dbus_connection_call_sync(n->bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "GetNameOwner", g_variant_new("(s)", tray_detail::kWatcherName),
                                  G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr));
  if (owner) {
    const char* unique = nullptr;
    g_variant_get(owner.get(), "(&s)", &unique);
    n->watcher_present = true;
    n->watcher_owner = unique;
  }

  n->bus_name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++g_tray_serial);
  n->name_owner_id = g_bus_own_name_on_connection(n->bus.get(), n->bus_name.c_str(),
                                                  G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, on_name_acquired, on_name_lost,
                                                  n.get(), nullptr);
  n->watcher_watch_id = g_bus_watch_name_on_connection(n->bus.get(), tray_detail::kWatcherName,
                                                       G_BUS_NAME_WATCHER_FLAGS_NONE, on_watcher_appeared,
                                                       on_watcher_vanished, n.get(), nullptr);
  n->update();
  return Tray(std::move(n));
}

Tray::Tray(std::unique_ptr<Native> native) : native_(std::move(native)) {}
Tray::Tray(Tray&&) noexcept = default;
Tray& Tray::operator=(Tray&&) noexcept = default;
Tray::~Tray() = default;

TrayMode Tray::mode() const { return native_->mode; }
const std::string& Tray::bus_name() const { return native_->bus_name; }
bool Tray::uses_fallback_icon() const { return native_->icon.from_fallback; }

}  // namespace tallyvine::shell
