/*
 * Builds the one process-wide shell configuration from the settings profile: identity, the main
 * window, the production and development content-security policies, the sorted operation grant,
 * and the URL scopes for opening and fetching. It also sets the deep-link, origin and updater
 * settings. Policy text is assembled from directive lists by join. The grant list is checked at
 * compile time against the shell's operation table in both directions. Storage owns every string
 * and array the configuration views; storage() fills it once in place, and configuration() then
 * sets three more views on its first call, so callers must use configuration() to get the finished
 * object.
 */
#include <tallyvine/lib/config.hpp>

#include <algorithm>
#include <array>
#include <vector>

#include <tallyvine/settings.hpp>
#include <tallyvine/shell/operations.hpp>

namespace tallyvine::lib {

namespace s = tallyvine::settings;

// Copies each host and origin from the settings profile into a policy-host record. Tests can pass
// a record of their own to the two policy builders instead.
PolicyHosts settings_hosts() {
  return PolicyHosts{
      .db_https = s::db_https_source,
      .db_wss = s::db_wss_source,
      .pay1_script = s::pay1_script_host,
      .pay1_hooks = s::pay1_hooks_host,
      .pay1_api = s::pay1_api_host,
      .pay1_domain = s::pay1_domain,
      .pay2_domain = s::pay2_domain,
      .pay2_objects_domain = s::pay2_objects_domain,
      .pay2_site = s::pay2_site_host,
      .pay2_objects = s::pay2_objects_host,
      .pay2_sandbox = s::pay2_sandbox_host,
      .fonts_css = s::fonts_css_host,
      .fonts_files = s::fonts_files_host,
      .google_apis_domain = s::google_apis_domain,
      .google_static_domain = s::google_static_domain,
      .maps_api = s::maps_api_host,
      .maps_static = s::maps_static_host,
      .hosted_origin = s::hosted_web_origin,
      .preview_domain = s::preview_domain,
      .updates_origin = s::updates_origin,
  };
}

namespace {

std::string https(std::string_view host) { return "https://" + std::string(host); }
std::string https_any(std::string_view domain) { return "https://*." + std::string(domain); }

struct Directive {
  std::string_view name;
  std::vector<std::string> sources;
};

// Directives are separated by "; ", and the sources within one directive by a space; a final ";"
// closes the text. For example, {{"img-src", {"'self'", "data:"}}, {"media-src", {"blob:"}}}
// becomes "img-src 'self' data:; media-src blob:;". An empty list gives ";".
std::string join(const std::vector<Directive>& directives) {
  std::string out;
  for (const auto& d : directives) {
    if (!out.empty()) out += "; ";
    out += d.name;
    for (const auto& src : d.sources) out += " " + src;
  }
  return out + ";";
}

// These keywords keep their single quotes, which the policy syntax requires to tell a keyword from
// a host source.
constexpr std::string_view self = "'self'";
constexpr std::string_view inline_ = "'unsafe-inline'";
constexpr std::string_view eval = "'unsafe-eval'";
constexpr std::string_view loop_ip = "http://127.0.0.1:*";
constexpr std::string_view loop_name = "http://localhost:*";

}  // namespace

// Scripts and frames are limited to the configured hosts, while images and media take any https
// source, and images also take http. Inline code is allowed through default-src, script-src and
// style-src. connect-src adds the hosted, preview and update origins, and websocket connections to
// localhost on any port.
std::string production_csp(const PolicyHosts& h) {
  using V = std::vector<std::string>;
  return join({
      {"default-src",
       V{std::string(self), std::string(h.db_https), https_any(h.pay1_domain), https(h.pay1_api),
         https_any(h.pay2_domain), https_any(h.pay2_objects_domain), std::string(h.db_wss), https(h.fonts_files),
         https(h.fonts_css), https_any(h.google_apis_domain), https_any(h.google_static_domain), std::string(inline_)}},
      {"img-src", V{std::string(self), "data:", "blob:", "https:", "http:"}},
      {"media-src", V{std::string(self), "blob:", "https:"}},
      {"script-src", V{std::string(self), https(h.pay1_script), https(h.maps_api), https(h.pay2_site),
                       https(h.pay2_objects), std::string(inline_)}},
      {"style-src", V{std::string(self), https(h.fonts_css), std::string(inline_)}},
      {"frame-src", V{https(h.pay1_script), https(h.pay1_hooks), https_any(h.pay1_domain), https(h.pay2_site),
                      https(h.pay2_sandbox)}},
      {"connect-src",
       V{std::string(self), std::string(h.hosted_origin), https_any(h.preview_domain), std::string(h.updates_origin),
         std::string(h.db_https), std::string(h.db_wss), https(h.pay1_api), https_any(h.pay1_domain),
         https_any(h.pay2_domain), https_any(h.pay2_objects_domain), https(h.maps_api), https(h.maps_static),
         "ws://localhost:*", "wss://localhost:*"}},
  });
}

// Adds both loopback forms on any port to most directives and allows eval in scripts. Fonts get
// their own directive. default-src also takes any https source, and connect-src takes ws and wss
// on both loopback names.
std::string development_csp(const PolicyHosts& h) {
  using V = std::vector<std::string>;
  const std::string ip(loop_ip), name(loop_name);
  return join({
      {"default-src", V{std::string(self), ip, name, "https:", "data:", "blob:"}},
      {"img-src", V{std::string(self), ip, name, "https:", "data:", "blob:"}},
      {"media-src", V{std::string(self), "blob:", "data:", "https:", "http:"}},
      {"script-src", V{std::string(self), ip, name, https(h.pay1_script), https(h.maps_api), https(h.pay2_site),
                       https(h.pay2_objects), std::string(inline_), std::string(eval)}},
      {"style-src", V{std::string(self), ip, name, https(h.fonts_css), std::string(inline_)}},
      {"font-src", V{std::string(self), "data:", ip, name, https(h.fonts_files)}},
      {"frame-src", V{std::string(self), ip, name, https(h.pay1_script), https(h.pay1_hooks), https_any(h.pay1_domain),
                      https(h.pay2_site), https(h.pay2_sandbox)}},
      {"connect-src",
       V{std::string(self), ip, name, std::string(h.db_https), std::string(h.db_wss), https(h.pay1_api),
         https_any(h.pay1_domain), https_any(h.pay2_domain), https_any(h.pay2_objects_domain), https(h.maps_api),
         https(h.maps_static), "ws://127.0.0.1:*", "ws://localhost:*", "wss://127.0.0.1:*", "wss://localhost:*"}},
  });
}

namespace {

// The grant, facility by facility, in the order of the permission table.
constexpr std::array<std::string_view, 122> operation_list = {
    // application information (7)
    "app.bundle_type",
    "app.identifier",
    "app.version",
    "app.shell_version",
    "app.supports_multiple_windows",
    "app.register_listener",
    "app.remove_listener",
    // shell events (4)
    "event.emit",
    "event.emit_to",
    "event.listen",
    "event.unlisten",
    // images (5)
    "image.from_bytes",
    "image.from_path",
    "image.new",
    "image.rgba",
    "image.size",
    // menus (20)
    "menu.append",
    "menu.create_default",
    "menu.insert",
    "menu.is_checked",
    "menu.is_enabled",
    "menu.items",
    "menu.popup",
    "menu.prepend",
    "menu.remove",
    "menu.remove_at",
    "menu.set_accelerator",
    "menu.set_as_app_menu",
    "menu.set_as_window_menu",
    "menu.set_as_help_menu_for_nsapp",
    "menu.set_as_windows_menu_for_nsapp",
    "menu.set_checked",
    "menu.set_enabled",
    "menu.set_icon",
    "menu.set_text",
    "menu.text",
    // tray icons (11)
    "tray.get_by_id",
    "tray.remove_by_id",
    "tray.set_icon",
    "tray.set_icon_as_template",
    "tray.set_menu_icon_as_template",
    "tray.set_menu",
    "tray.set_show_menu_on_left_click",
    "tray.set_temp_dir_path",
    "tray.set_title",
    "tray.set_tooltip",
    "tray.set_visible",
    // paths (8)
    "path.basename",
    "path.dirname",
    "path.extname",
    "path.is_absolute",
    "path.join",
    "path.normalize",
    "path.resolve",
    "path.resolve_directory",
    // resources (1)
    "resources.close",
    // webview (4)
    "webview.get_all",
    "webview.toggle_devtools",
    "webview.position",
    "webview.size",
    // window (28): fifteen queries, twelve state queries, the maximize toggle
    "window.activity_id",
    "window.scene_id",
    "window.available_monitors",
    "window.current_monitor",
    "window.primary_monitor",
    "window.monitor_from_point",
    "window.cursor_position",
    "window.get_all_windows",
    "window.inner_position",
    "window.outer_position",
    "window.inner_size",
    "window.outer_size",
    "window.scale_factor",
    "window.theme",
    "window.title",
    "window.is_always_on_top",
    "window.is_closable",
    "window.is_decorated",
    "window.is_enabled",
    "window.is_focused",
    "window.is_fullscreen",
    "window.is_maximizable",
    "window.is_maximized",
    "window.is_minimizable",
    "window.is_minimized",
    "window.is_resizable",
    "window.is_visible",
    "window.toggle_maximize",
    // deep links (2): the start URLs, and the start of a sign-in that leaves
    // the window (its return is refused without the state this gives)
    "deep_link.get_current",
    "deep_link.begin_sign_in",
    // dialogs (3); the confirmation dialog is not granted
    "dialog.message",
    "dialog.open",
    "dialog.save",
    // file system (1), limited to the file-write scope
    "fs.write_file",
    // HTTP client (5), limited to the fetch allow-list
    "http.fetch",
    "http.fetch_send",
    "http.fetch_read_body",
    "http.fetch_cancel",
    "http.fetch_cancel_body",
    // notifications (16)
    "notification.batch",
    "notification.cancel",
    "notification.check_permissions",
    "notification.create_channel",
    "notification.delete_channel",
    "notification.active",
    "notification.pending",
    "notification.is_permission_granted",
    "notification.list_channels",
    "notification.notify",
    "notification.permission_state",
    "notification.register_action_types",
    "notification.register_listener",
    "notification.remove_active",
    "notification.request_permission",
    "notification.show",
    // process control (2)
    "process.exit",
    "process.restart",
    // open with the default handler (1), limited to the open allow-list
    "opener.open_url",
    // updater (4)
    "updater.check",
    "updater.download",
    "updater.download_and_install",
    "updater.install",
};

// The grant and the shell's operation table are checked against each other
// here: a granted name must be an operation of the table, and an operation
// the shell carries out must be granted.
consteval bool every_grant_has_a_row() {
  // consteval makes both checks run during compilation. Adding or removing an operation on one
  // side without the other stops the build with the message of the static_assert that fails. For
  // this, has_operation and operation_table must be usable in constant evaluation.
  return std::ranges::all_of(operation_list, [](std::string_view n) { return shell::has_operation(n); });
}
consteval bool every_handler_is_granted() {
  // Operations whose available flag is false are exempt, so the table may list operations the
  // shell cannot carry out without granting them.
  return std::ranges::all_of(shell::operation_table(), [](const shell::Operation& op) {
    return !op.available || std::ranges::find(operation_list, op.name) != operation_list.end();
  });
}
static_assert(every_grant_has_a_row(), "a granted operation is missing from the shell's operation table");
static_assert(every_handler_is_granted(), "an operation the shell carries out is not granted");

// The sorted copy is made once, on the first call, and lives for the whole process, so the span
// that granted_operations hands out stays valid. The source list keeps its table order for
// reading.
const std::array<std::string_view, 122>& sorted_operations() {
  static const auto sorted = [] {
    auto a = operation_list;
    std::sort(a.begin(), a.end());
    return a;
  }();
  return sorted;
}

// Splits "scheme://host[:port]" into a scope pattern. The views point into the
// settings' static text.
shell::UrlPattern pattern_of(std::string_view source) {
  shell::UrlPattern p;
  auto sep = source.find("://");
  p.scheme = source.substr(0, sep);
  std::string_view rest = source.substr(sep + 3);
  rest = rest.substr(0, rest.find('/'));
  if (auto colon = rest.rfind(':'); colon != std::string_view::npos) {
    p.host = rest.substr(0, colon);
    p.port = rest.substr(colon + 1);
  } else {
    p.host = rest;
  }
  return p;
}

// Owns every string and array that the configuration refers to by view or span. Members such as
// pay1_any_host and www_hosted exist so that the patterns in open and fetch have stored text to
// point at. The sizes of open and fetch match the number of entries fill assigns to each.
struct Storage {
  std::string www_hosted;  // "www." + the hosted origin's host
  std::array<shell::UrlPattern, 9> open{};
  std::array<shell::UrlPattern, 7> fetch{};
  std::array<shell::KnownFolder, 3> file_write{shell::KnownFolder::desktop, shell::KnownFolder::downloads,
                                               shell::KnownFolder::documents};
  std::array<shell::WindowConfig, 1> windows{};
  std::array<std::string_view, 1> schemes{"tallyvine"};
  std::string local_origin;
  std::string sign_in_navigation;
  std::string pay1_any_host;
  std::string description;
  shell::Config config;
};

// Filled in place: the configuration holds views into the storage's own
// strings and arrays, so the storage must never move.
void fill(Storage& x) {
  // Built before the patterns below, so that their views refer to this stored string and not to a
  // temporary.
  x.pay1_any_host = "*." + std::string(s::pay1_domain);
  x.description = std::string(s::product_name) + " - Plataforma de Comercio Local Inteligente";
  const shell::UrlPattern hosted = pattern_of(s::hosted_web_origin);
  x.www_hosted = "www." + std::string(hosted.host);
  const shell::UrlPattern db = pattern_of(s::db_https_source);
  // The open scope holds the database origin, both identity-provider hosts, any subdomain of the
  // first payment domain, the hosted origin with and without www, the maps web host, and two
  // mailto addresses.
  x.open = {
      db,
      shell::UrlPattern{"https", s::idp_a_host, {}},
      shell::UrlPattern{"https", s::idp_b_host, {}},
      shell::UrlPattern{"https", x.pay1_any_host, {}},
      hosted,
      shell::UrlPattern{hosted.scheme, x.www_hosted, hosted.port},
      shell::UrlPattern{"https", s::maps_web_host, {}},
      shell::UrlPattern{"mailto", s::product_support_mailbox, {}},
      shell::UrlPattern{"mailto", s::maker_support_mailbox, {}},
  };
  // The fetch scope is narrower: the database origin, the payment API hosts, the maps hosts and
  // the font hosts. Identity providers and the hosted origin are not in it.
  x.fetch = {
      db,
      shell::UrlPattern{"https", s::pay1_api_host, {}},
      shell::UrlPattern{"https", x.pay1_any_host, {}},
      shell::UrlPattern{"https", s::maps_api_host, {}},
      shell::UrlPattern{"https", s::maps_static_host, {}},
      shell::UrlPattern{"https", s::fonts_css_host, {}},
      shell::UrlPattern{"https", s::fonts_files_host, {}},
  };
  // The only window. Its label "main" is the same as the grant's window_label below.
  x.windows[0] = shell::WindowConfig{
      .label = "main",
      .first_page = "/desktop-start",
      .title = s::product_name,
      .width = 1280,
      .height = 800,
      .min_width = s::min_window_width,
      .min_height = s::min_window_height,
  };
  x.local_origin = "http://127.0.0.1:" + std::to_string(s::local_origin_port);
  // An OAuth start that cannot open the system browser runs in the window: the
  // database service's sign-in and the two identity providers' pages.
  x.sign_in_navigation = std::string(s::db_url) + " " + https(s::idp_a_host) + " " + https(s::idp_b_host);
  const PolicyHosts hosts = settings_hosts();
  // local_origin, sign_in_navigation_origins and updater_endpoint are left empty here, and
  // configuration() sets them on its first call. Both policies are built now from
  // settings_hosts().
  x.config = shell::Config{
      .identity = {.product_name = s::product_name,
                   .version = "1.0.0",
                   .identifier = s::app_identifier,
                   .authors = "Orvex Solutions",
                   .description = x.description,
                   .maker_short_name = s::maker_short_name},
      .windows = x.windows,
      .production_csp = production_csp(hosts),
      .development_csp = development_csp(hosts),
      .grant = {.window_label = "main", .operations = sorted_operations()},
      .scopes = {.open = x.open, .fetch = x.fetch, .file_write = x.file_write},
      .deep_link_schemes = x.schemes,
      .updater_endpoint = {},
      .updater_pubkey = s::updater_pubkey,
      .local_origin = {},
      .local_origin_port = s::local_origin_port,
      .hosted_origin = s::hosted_web_origin,
      .dev_server_url = s::dev_server_url,
      .navigation_origins = s::navigation_origins,
      .sign_in_navigation_origins = {},
      .sign_in_return_origin = s::sign_in_return_origin,
  };
}

// st is constructed once, and fill runs once right after it, inside the initializer of filled,
// before any reference is returned. Because st is a static that never moves, the views the
// configuration holds into its members stay valid for the life of the process.
Storage& storage() {
  static Storage st;
  static const bool filled = (fill(st), true);
  (void)filled;
  return st;
}

}  // namespace

// Returns the same sorted list that the configuration's grant holds.
std::span<const std::string_view> granted_operations() { return sorted_operations(); }

const shell::Config& configuration() {
  // Static because the configuration keeps only a view of this string; a local temporary would
  // leave that view dangling.
  static const std::string endpoint = std::string(s::updates_origin) + "/latest.json";
  // Sets the three remaining views once, on the first call; later calls return the same object
  // unchanged. Code that reaches storage() directly sees these fields empty until this has run.
  static const bool once = [] {
    Storage& st = storage();
    st.config.local_origin = st.local_origin;
    st.config.sign_in_navigation_origins = st.sign_in_navigation;
    st.config.updater_endpoint = endpoint;
    return true;
  }();
  (void)once;
  return storage().config;
}

}  // namespace tallyvine::lib
