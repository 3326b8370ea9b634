// A stand-in for org.kde.StatusNotifierWatcher on a private session bus. It
// keeps the registered items in RegisteredStatusNotifierItems (as
// "<bus name><object path>", like the KDE watcher), drops an item when its bus
// name vanishes, and with --refuse answers every registration with an error.
#include <gio/gio.h>
#include <glib-unix.h>

#include <cstdio>
#include <map>
#include <string>
#include <string_view>

namespace {

// Describes the one exported interface. kVTable serves its methods and properties, and the two
// item signals are emitted by hand.
constexpr const char kXml[] = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)xml";

// items is a std::map, so RegisteredStatusNotifierItems lists keys in sorted order. Each value is
// the id of the watch on that item's bus name.
struct Watcher {
  GMainLoop* loop = nullptr;
  bool refuse = false;
  std::map<std::string, guint> items;  // "<name><path>" -> watch id of <name>
};

// One per watched item; it is owned by the name watch and deleted by that watch's destroy notify.
struct Vanish {
  Watcher* watcher;
  std::string key;
};

// A key that is no longer present is ignored. Otherwise the entry is erased and the signal sent
// before unwatching, because unwatching frees v.
void item_vanished(GDBusConnection* bus, const char*, gpointer data) {
  auto* v = static_cast<Vanish*>(data);
  auto it = v->watcher->items.find(v->key);
  if (it == v->watcher->items.end()) return;
  const guint watch = it->second;
  const std::string key = v->key;
  v->watcher->items.erase(it);
  g_dbus_connection_emit_signal(bus, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                "StatusNotifierItemUnregistered", g_variant_new("(s)", key.c_str()), nullptr);
  g_bus_unwatch_name(watch);  // frees `v` through the destroy notify
}

// Both methods take one string argument. Host registrations are accepted but not tracked, and item
// registrations are refused or recorded depending on --refuse.
void method_call(GDBusConnection* bus, const char* sender, const char*, const char*, const char* method,
                 GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
  auto* w = static_cast<Watcher*>(data);
  const char* service = nullptr;
  g_variant_get(params, "(&s)", &service);
  if (std::string_view(method) == "RegisterStatusNotifierHost") {
    g_dbus_method_invocation_return_value(invocation, nullptr);
    return;
  }
  if (w->refuse) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                               "this watcher refuses every item");
    return;
  }
  // An item may register by object path (its unique name is then the sender)
  // or by bus name (its object is then at /StatusNotifierItem).
  const std::string name = service[0] == '/' ? sender : service;
  const std::string path = service[0] == '/' ? service : "/StatusNotifierItem";
  const std::string key = name + path;
  // A repeated registration of the same key still succeeds, but adds no second watch and emits no
  // second signal.
  if (!w->items.contains(key)) {
    auto* v = new Vanish{w, key};
    w->items[key] = g_bus_watch_name_on_connection(
        bus, name.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr, item_vanished, v,
        [](gpointer p) { delete static_cast<Vanish*>(p); });
    g_dbus_connection_emit_signal(bus, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                  "StatusNotifierItemRegistered", g_variant_new("(s)", key.c_str()), nullptr);
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

// The host flag always reads true and the version always reads 0; any other property name gets an
// unknown-property error.
GVariant* get_property(GDBusConnection*, const char*, const char*, const char*, const char* property, GError** error,
                       gpointer data) {
  auto* w = static_cast<Watcher*>(data);
  const std::string_view p(property);
  if (p == "RegisteredStatusNotifierItems") {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
    for (const auto& [key, watch] : w->items) g_variant_builder_add(&b, "s", key.c_str());
    return g_variant_builder_end(&b);
  }
  if (p == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
  if (p == "ProtocolVersion") return g_variant_new_int32(0);
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No such property: %s", property);
  return nullptr;
}

// There is no set handler, which matches the read-only access declared in kXml.
const GDBusInterfaceVTable kVTable = {method_call, get_property, nullptr, {}};

// Runs once the session bus connection is ready and exports the watcher object with the Watcher as
// user data.
void bus_acquired(GDBusConnection* bus, const char*, gpointer data) {
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kXml, nullptr);
  g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", node->interfaces[0], &kVTable, data, nullptr,
                                    nullptr);
  g_dbus_node_info_unref(node);
}

// DO_NOT_QUEUE makes this run at once if another process owns the name; the main loop then stops
// and main returns.
void name_lost(GDBusConnection*, const char* name, gpointer data) {
  std::fprintf(stderr, "fake watcher: could not own %s\n", name);
  g_main_loop_quit(static_cast<Watcher*>(data)->loop);
}

}  // namespace

int main(int argc, char** argv) {
  Watcher w;
  // Only the first argument is checked for --refuse.
  w.refuse = argc > 1 && std::string_view(argv[1]) == "--refuse";
  w.loop = g_main_loop_new(nullptr, FALSE);
  // SIGTERM stops the loop rather than killing the process, so the name is released and the loop
  // freed before exit.
  g_unix_signal_add(SIGTERM, [](gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
  }, w.loop);
  const guint owner = g_bus_own_name(G_BUS_TYPE_SESSION, "org.kde.StatusNotifierWatcher",
                                     G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, bus_acquired, nullptr, name_lost, &w,
                                     nullptr);
  g_main_loop_run(w.loop);
  g_bus_unown_name(owner);
  g_main_loop_unref(w.loop);
  return 0;
}
