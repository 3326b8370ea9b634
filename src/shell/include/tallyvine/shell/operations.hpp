#pragma once
// The operation table: every operation a page can be granted, with the
// facility function that carries it out ("not available" when this shell has
// none) and the scope that function checks before it acts. The application's
// grant refers to this table: a granted name must have a row, and a row with a
// handler must be granted (both checked when the grant is compiled).
#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace tallyvine::shell {

// One admitted page call, as the facility functions receive it (core/call.hpp).
struct OperationCall;
using Handler = void (*)(OperationCall&);

// The allow-list a scoped operation checks right before it acts.
enum class Scope { none, open, fetch, file_write };

// A row either names its handler or is written with nullptr (granted but not
// available in this application). Which one is recorded in `available` by the
// constructor chosen, so the checks over the table never compare function
// addresses in a constant expression (GCC cannot fold those once
// AddressSanitizer instruments them).
struct Operation {
  std::string_view name;  // "facility.operation"
  Handler handler = nullptr;
  Scope scope = Scope::none;
  bool available = false;

  constexpr Operation() = default;
  constexpr Operation(std::string_view n, Handler h, Scope s = Scope::none)
      : name(n), handler(h), scope(s), available(true) {}
  constexpr Operation(std::string_view n, std::nullptr_t, Scope s = Scope::none) : name(n), scope(s) {}
};

// The facility functions, one file each under src/shell/facilities.
namespace facilities {
void app_bundle_type(OperationCall&);
void app_identifier(OperationCall&);
void app_version(OperationCall&);
void app_shell_version(OperationCall&);
void app_supports_multiple_windows(OperationCall&);
void deep_link_get_current(OperationCall&);
void deep_link_begin_sign_in(OperationCall&);
void dialog_message(OperationCall&);
void dialog_open(OperationCall&);
void dialog_save(OperationCall&);
void event_listen(OperationCall&);
void event_unlisten(OperationCall&);
void event_emit(OperationCall&);
void event_emit_to(OperationCall&);
void fs_write_file(OperationCall&);
void http_fetch(OperationCall&);
void notification_notify(OperationCall&);
void notification_is_permission_granted(OperationCall&);
void notification_permission_state(OperationCall&);
void opener_open_url(OperationCall&);
void path_basename(OperationCall&);
void path_dirname(OperationCall&);
void path_extname(OperationCall&);
void path_is_absolute(OperationCall&);
void path_join(OperationCall&);
void path_normalize(OperationCall&);
void path_resolve(OperationCall&);
void path_resolve_directory(OperationCall&);
void process_exit(OperationCall&);
void process_restart(OperationCall&);
void updater_check(OperationCall&);
void updater_download(OperationCall&);
void updater_download_and_install(OperationCall&);
void updater_install(OperationCall&);

// The window's yes/no queries.
enum class WindowFlag {
  always_on_top,
  closable,
  decorated,
  enabled,
  focused,
  fullscreen,
  maximizable,
  maximized,
  minimizable,
  minimized,
  resizable,
  visible,
};
template <WindowFlag F>
void window_flag(OperationCall&);
void window_available_monitors(OperationCall&);
void window_current_monitor(OperationCall&);
void window_primary_monitor(OperationCall&);
void window_monitor_from_point(OperationCall&);
void window_cursor_position(OperationCall&);
void window_get_all_windows(OperationCall&);
void window_inner_position(OperationCall&);
void window_outer_position(OperationCall&);
void window_inner_size(OperationCall&);
void window_outer_size(OperationCall&);
void window_scale_factor(OperationCall&);
void window_theme(OperationCall&);
void window_title(OperationCall&);
void window_toggle_maximize(OperationCall&);
}  // namespace facilities

namespace detail {

namespace f = facilities;
using enum facilities::WindowFlag;

// Facility by facility; operation_table() below is the same rows sorted by name.
inline constexpr Operation operation_rows[] = {
    // application information
    {"app.bundle_type", f::app_bundle_type},
    {"app.identifier", f::app_identifier},
    {"app.version", f::app_version},
    {"app.shell_version", f::app_shell_version},
    {"app.supports_multiple_windows", f::app_supports_multiple_windows},
    {"app.register_listener", f::event_listen},
    {"app.remove_listener", f::event_unlisten},
    // shell events
    {"event.emit", f::event_emit},
    {"event.emit_to", f::event_emit_to},
    {"event.listen", f::event_listen},
    {"event.unlisten", f::event_unlisten},
    // images
    {"image.from_bytes", nullptr},
    {"image.from_path", nullptr},
    {"image.new", nullptr},
    {"image.rgba", nullptr},
    {"image.size", nullptr},
    // menus: the application's menus are native; pages build none
    {"menu.append", nullptr},
    {"menu.create_default", nullptr},
    {"menu.insert", nullptr},
    {"menu.is_checked", nullptr},
    {"menu.is_enabled", nullptr},
    {"menu.items", nullptr},
    {"menu.popup", nullptr},
    {"menu.prepend", nullptr},
    {"menu.remove", nullptr},
    {"menu.remove_at", nullptr},
    {"menu.set_accelerator", nullptr},
    {"menu.set_as_app_menu", nullptr},
    {"menu.set_as_window_menu", nullptr},
    {"menu.set_as_help_menu_for_nsapp", nullptr},
    {"menu.set_as_windows_menu_for_nsapp", nullptr},
    {"menu.set_checked", nullptr},
    {"menu.set_enabled", nullptr},
    {"menu.set_icon", nullptr},
    {"menu.set_text", nullptr},
    {"menu.text", nullptr},
    // tray icons: the tray is native too
    {"tray.get_by_id", nullptr},
    {"tray.remove_by_id", nullptr},
    {"tray.set_icon", nullptr},
    {"tray.set_icon_as_template", nullptr},
    {"tray.set_menu_icon_as_template", nullptr},
    {"tray.set_menu", nullptr},
    {"tray.set_show_menu_on_left_click", nullptr},
    {"tray.set_temp_dir_path", nullptr},
    {"tray.set_title", nullptr},
    {"tray.set_tooltip", nullptr},
    {"tray.set_visible", nullptr},
    // paths
    {"path.basename", f::path_basename},
    {"path.dirname", f::path_dirname},
    {"path.extname", f::path_extname},
    {"path.is_absolute", f::path_is_absolute},
    {"path.join", f::path_join},
    {"path.normalize", f::path_normalize},
    {"path.resolve", f::path_resolve},
    {"path.resolve_directory", f::path_resolve_directory},
    // resources
    {"resources.close", nullptr},
    // webview handles
    {"webview.get_all", nullptr},
    {"webview.toggle_devtools", nullptr},
    {"webview.position", nullptr},
    {"webview.size", nullptr},
    // window: queries, yes/no queries and the maximize toggle
    {"window.activity_id", nullptr},
    {"window.scene_id", nullptr},
    {"window.available_monitors", f::window_available_monitors},
    {"window.current_monitor", f::window_current_monitor},
    {"window.primary_monitor", f::window_primary_monitor},
    {"window.monitor_from_point", f::window_monitor_from_point},
    {"window.cursor_position", f::window_cursor_position},
    {"window.get_all_windows", f::window_get_all_windows},
    {"window.inner_position", f::window_inner_position},
    {"window.outer_position", f::window_outer_position},
    {"window.inner_size", f::window_inner_size},
    {"window.outer_size", f::window_outer_size},
    {"window.scale_factor", f::window_scale_factor},
    {"window.theme", f::window_theme},
    {"window.title", f::window_title},
    {"window.is_always_on_top", f::window_flag<always_on_top>},
    {"window.is_closable", f::window_flag<closable>},
    {"window.is_decorated", f::window_flag<decorated>},
    {"window.is_enabled", f::window_flag<enabled>},
    {"window.is_focused", f::window_flag<focused>},
    {"window.is_fullscreen", f::window_flag<fullscreen>},
    {"window.is_maximizable", f::window_flag<maximizable>},
    {"window.is_maximized", f::window_flag<maximized>},
    {"window.is_minimizable", f::window_flag<minimizable>},
    {"window.is_minimized", f::window_flag<minimized>},
    {"window.is_resizable", f::window_flag<resizable>},
    {"window.is_visible", f::window_flag<visible>},
    {"window.toggle_maximize", f::window_toggle_maximize},
    // deep links
    {"deep_link.get_current", f::deep_link_get_current},
    {"deep_link.begin_sign_in", f::deep_link_begin_sign_in},
    // dialogs
    {"dialog.message", f::dialog_message},
    {"dialog.open", f::dialog_open},
    {"dialog.save", f::dialog_save},
    // file system, limited to the file-write scope
    {"fs.write_file", f::fs_write_file, Scope::file_write},
    // HTTP client, limited to the fetch allow-list
    {"http.fetch", f::http_fetch, Scope::fetch},
    {"http.fetch_send", nullptr, Scope::fetch},
    {"http.fetch_read_body", nullptr, Scope::fetch},
    {"http.fetch_cancel", nullptr, Scope::fetch},
    {"http.fetch_cancel_body", nullptr, Scope::fetch},
    // notifications
    {"notification.batch", nullptr},
    {"notification.cancel", nullptr},
    {"notification.check_permissions", nullptr},
    {"notification.create_channel", nullptr},
    {"notification.delete_channel", nullptr},
    {"notification.active", nullptr},
    {"notification.pending", nullptr},
    {"notification.is_permission_granted", f::notification_is_permission_granted},
    {"notification.list_channels", nullptr},
    {"notification.notify", f::notification_notify},
    {"notification.permission_state", f::notification_permission_state},
    {"notification.register_action_types", nullptr},
    {"notification.register_listener", nullptr},
    {"notification.remove_active", nullptr},
    {"notification.request_permission", f::notification_permission_state},
    {"notification.show", f::notification_notify},
    // process control
    {"process.exit", f::process_exit},
    {"process.restart", f::process_restart},
    // open with the default handler, limited to the open allow-list
    {"opener.open_url", f::opener_open_url, Scope::open},
    // updater: updates are named by the handle a check gave
    {"updater.check", f::updater_check},
    {"updater.download", f::updater_download},
    {"updater.download_and_install", f::updater_download_and_install},
    {"updater.install", f::updater_install},
};

inline constexpr auto sorted_rows = [] {
  std::array<Operation, std::size(operation_rows)> rows{};
  std::ranges::copy(operation_rows, rows.begin());
  std::ranges::sort(rows, {}, &Operation::name);
  return rows;
}();

static_assert(std::ranges::adjacent_find(sorted_rows, {}, &Operation::name) == sorted_rows.end(),
              "an operation has two rows");

}  // namespace detail

// The rows, sorted by name.
constexpr std::span<const Operation> operation_table() { return detail::sorted_rows; }

// Whether `name` has a row (without comparing addresses, for constant checks).
constexpr bool has_operation(std::string_view name) {
  return std::ranges::binary_search(operation_table(), name, {}, &Operation::name);
}

// The row of `name`, or nullptr when no page can be granted it.
constexpr const Operation* find_operation(std::string_view name) {
  const auto rows = operation_table();
  auto it = std::ranges::lower_bound(rows, name, {}, &Operation::name);
  return it != rows.end() && it->name == name ? &*it : nullptr;
}

}  // namespace tallyvine::shell
