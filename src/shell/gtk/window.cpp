#include <algorithm>

#include <tallyvine/shell/icon_pixbuf.hpp>
#include <tallyvine/shell/navigation.hpp>
#include <tallyvine/shell/permissions.hpp>

#include <tallyvine/platform/process.hpp>

#include "../page_scripts.hpp"
#include "backend.hpp"

namespace tallyvine::shell::gtk {

namespace {

Result<void> no_window() { return fail("the window is closed"); }

// Whether the machine has a DRM render node, which is what the engine's
// hardware-accelerated paths render through.
bool has_gpu_render_node() {
  GDir* dir = g_dir_open("/dev/dri", 0, nullptr);
  if (!dir) return false;
  bool found = false;
  while (const char* name = g_dir_read_name(dir))
    if (g_str_has_prefix(name, "renderD")) found = true;
  g_dir_close(dir);
  return found;
}

}  // namespace

WindowImpl::WindowImpl(AppImpl& app, const WindowConfig& config, WebKitWebContext* context,
                       Ref<WebKitUserContentManager> content, bool automation)
    : app_(app), label_(config.label), content_(std::move(content)) {
  window_ = gtk_application_window_new(GTK_APPLICATION(app.gapplication()));
  const std::string title(config.title);
  gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), config.width, config.height);
  gtk_window_set_resizable(GTK_WINDOW(window_), config.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window_), config.decorations);
  if (config.centred) gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
  if (config.min_width > 0 || config.min_height > 0) (void)set_min_size(Size{config.min_width, config.min_height});

  if (const auto& png = app.context().default_icon_png; !png.empty()) {
    if (auto pixbuf = icon::decode_png(png)) gtk_window_set_icon(GTK_WINDOW(window_), pixbuf->get());
  }

  box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window_), box_);
  webview_ =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content_.get(),
                                   "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
  auto* settings = webkit_web_view_get_settings(webview_);
  webkit_settings_set_enable_developer_extras(settings, app.options().development);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // Without a GPU the engine's accelerated compositing draws every layer on
  // the CPU into shared buffers and copies them across processes: on such a
  // machine the page is painted directly instead, which keeps about half the
  // web process's memory and draws the start page's animation faster. Someone
  // who sets the engine's own rendering switches gets what they set.
  if (!has_gpu_render_node() && !g_getenv("WEBKIT_DISABLE_COMPOSITING_MODE") &&
      !g_getenv("WEBKIT_DISABLE_DMABUF_RENDERER"))
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  gtk_box_pack_end(GTK_BOX(box_), GTK_WIDGET(webview_), TRUE, TRUE, 0);

  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_state), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* w = static_cast<WindowImpl*>(self);
                     w->window_ = nullptr;
                     w->webview_ = nullptr;
                     w->box_ = nullptr;
                     w->menubar_ = nullptr;
                   }),
                   this);
  g_signal_connect(webview_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(webview_, "load-failed", G_CALLBACK(on_load_failed), this);
  // Each window has its own content manager, so the manager that received a
  // page call names the window it came from. The handler lives in the isolated
  // bridge's world only: the page's own scripts cannot reach it.
  const std::string handler(scripts::message_handler);
  const std::string world(scripts::bridge_world);
  g_signal_connect(content_.get(), ("script-message-with-reply-received::" + handler).c_str(), G_CALLBACK(on_message),
                   this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(), handler.c_str(),
                                                                         world.c_str());
  g_signal_connect(webview_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(webview_, "decide-policy", G_CALLBACK(on_decide_policy), this);

  // The window itself is mapped by the application once setup has run (see
  // AppImpl), so the placement that setup restores goes to the window manager
  // with the map request instead of racing its framing of a window already shown.
  gtk_widget_show_all(box_);
  gtk_widget_grab_focus(GTK_WIDGET(webview_));
}

WindowImpl::~WindowImpl() {
  if (window_) {
    // Disconnect first: destroy would otherwise call back into this object.
    g_signal_handlers_disconnect_by_data(window_, this);
    if (webview_) g_signal_handlers_disconnect_by_data(webview_, this);
    gtk_widget_destroy(window_);
  }
  if (content_) g_signal_handlers_disconnect_by_data(content_.get(), this);
}

gboolean WindowImpl::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                gpointer self) {
  auto* w = static_cast<WindowImpl*>(self);
  return w->app_.handle_message(*w, message, reply);
}

gboolean WindowImpl::on_configure(GtkWidget*, GdkEventConfigure*, gpointer self) {
  // GTK reports every configure the window manager sends; listeners hear
  // only about what actually changed.
  auto* w = static_cast<WindowImpl*>(self);
  const Size size = w->inner_size();
  const Position position = w->inner_position();
  if (size != w->last_size_) {
    w->last_size_ = size;
    w->fire(WindowEvent::Kind::resized);
  }
  if (position != w->last_position_) {
    w->last_position_ = position;
    w->fire(WindowEvent::Kind::moved);
  }
  return FALSE;
}

gboolean WindowImpl::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<WindowImpl*>(self)->fire(WindowEvent::Kind::close_requested);
  return FALSE;  // closing is never intercepted
}

gboolean WindowImpl::on_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* w = static_cast<WindowImpl*>(self);
  w->state_ = event->new_window_state;
  w->fullscreen_ = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  return FALSE;
}

void WindowImpl::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* w = static_cast<WindowImpl*>(self);
  if (event == WEBKIT_LOAD_COMMITTED) {
    w->committed_url_ = w->url();
    // A new document has none of the old one's listeners.
    w->app_.page_committed(*w);
  }
  if (event == WEBKIT_LOAD_STARTED) w->provisional_ = true;
  // Scripts held back during the provisional load run in the document that
  // committed. WebKit also reports "finished" after a load that failed before
  // committing; the document shown then is not the one they were meant for,
  // so they are dropped (load-failed has dropped them already).
  if ((event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) && w->provisional_) {
    w->provisional_ = false;
    auto scripts = std::move(w->held_scripts_);
    w->held_scripts_.clear();
    if (event == WEBKIT_LOAD_COMMITTED)
      for (const auto& script : scripts) w->evaluate_script(script);
  }
}

gboolean WindowImpl::on_load_failed(WebKitWebView* view, WebKitLoadEvent, gchar* uri, GError* error, gpointer self) {
  auto* w = static_cast<WindowImpl*>(self);
  // Scripts held for a load that failed (or was replaced by another one) are
  // not run in whatever document the window shows afterwards.
  if (w->provisional_) {
    w->provisional_ = false;
    w->held_scripts_.clear();
  }
  // A load that was cancelled or replaced by another navigation, or turned into
  // a download, is no failure to show.
  if (!uri || !error || g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_PLUGIN_ERROR)
    return FALSE;
  const std::string_view hosted = w->app_.context().config.hosted_origin;
  if (hosted.empty() || origin_of(uri) != hosted) return FALSE;
  // The engine's own error page means nothing to a shop; ours says what
  // happened in the app's look. It takes the failed address as its own, so
  // retrying is loading that address again.
  const std::string page = scripts::no_connection_page(uri, std::string(w->app_.front_end_origin()) + "/login");
  webkit_web_view_load_alternate_html(view, page.c_str(), uri, nullptr);
  return TRUE;
}

gboolean WindowImpl::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer self) {
  auto* w = static_cast<WindowImpl*>(self);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // The engine's default for a file dropped on the page is to show the file
    // in place of the application; the shell takes drops instead, so local
    // files never replace a page.
    if (uri && g_str_has_prefix(uri, "file:")) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  // The navigation decision above is asked for frames too and does not say
  // which frame navigates (payment frames must go where they go), so the
  // top-level rule is applied to the main frame's response: the address it
  // came from after redirects, before any of it is shown.
  auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
  const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
  const std::string address = uri ? uri : "";
  switch (top_level_navigation(address, w->navigation_origins(), w->app_.sign_in_pending())) {
    case TopLevelNavigation::stay: return FALSE;
    case TopLevelNavigation::open_outside:
      platform::process::opener_queue().push(
          [address] { (void)platform::process::open_with_default_handler(address); });
      break;
    case TopLevelNavigation::drop: break;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

const NavigationOrigins& WindowImpl::navigation_origins() {
  if (!navigation_origins_) navigation_origins_ = app_.navigation_origins();
  return *navigation_origins_;
}

GtkWidget* WindowImpl::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  // There is exactly one window for the life of the process: requests for new
  // windows (window.open, target=_blank that no page script took) open nothing.
  return nullptr;
}

void WindowImpl::fire(WindowEvent::Kind kind) {
  if (listeners_.empty()) return;
  WindowEvent ev{kind, inner_size(), inner_position()};
  auto copy = listeners_;
  for (auto& [id, fn] : copy) fn(ev);
}

void WindowImpl::show() {
  if (window_) gtk_widget_show(window_);
}
void WindowImpl::hide() {
  if (window_) gtk_widget_hide(window_);
}
void WindowImpl::focus() {
  if (!window_) return;
  gtk_widget_show(window_);
  gtk_window_deiconify(GTK_WINDOW(window_));
  gtk_window_present(GTK_WINDOW(window_));
  if (webview_) gtk_widget_grab_focus(GTK_WIDGET(webview_));
}
bool WindowImpl::is_visible() const { return window_ && gtk_widget_get_visible(window_); }
bool WindowImpl::is_minimized() const { return window_ && (state_ & GDK_WINDOW_STATE_ICONIFIED); }
bool WindowImpl::is_focused() const { return window_ && gtk_window_is_active(GTK_WINDOW(window_)); }
void WindowImpl::maximize() {
  if (window_) gtk_window_maximize(GTK_WINDOW(window_));
}
void WindowImpl::unmaximize() {
  if (window_) gtk_window_unmaximize(GTK_WINDOW(window_));
}
bool WindowImpl::is_maximized() const { return window_ && gtk_window_is_maximized(GTK_WINDOW(window_)); }

std::string WindowImpl::title() const {
  if (!window_) return {};
  const char* t = gtk_window_get_title(GTK_WINDOW(window_));
  return t ? t : "";
}

Result<void> WindowImpl::set_title(std::string_view title) {
  if (!window_) return no_window();
  const std::string t(title);
  gtk_window_set_title(GTK_WINDOW(window_), t.c_str());
  return {};
}

Size WindowImpl::inner_size() const {
  if (!window_) return {};
  int w = 0, h = 0;
  gtk_window_get_size(GTK_WINDOW(window_), &w, &h);
  return {w, h};
}

Result<void> WindowImpl::set_inner_size(Size size) {
  if (!window_) return no_window();
  if (size.width <= 0 || size.height <= 0) return fail("the window size must be positive");
  gtk_window_resize(GTK_WINDOW(window_), size.width, size.height);
  return {};
}

Position WindowImpl::inner_position() const {
  if (!window_) return {};
  GdkWindow* gw = gtk_widget_get_window(window_);
  if (!gw) return {};
  int x = 0, y = 0;
  gdk_window_get_origin(gw, &x, &y);
  return {x, y};
}

Result<void> WindowImpl::set_inner_position(Position p) {
  if (!window_) return no_window();
  // GTK positions the frame; the frame's extents are known only once the
  // window is mapped, so before that the inner and outer positions coincide.
  Position inner = inner_position(), outer = outer_position();
  gtk_window_move(GTK_WINDOW(window_), p.x - (inner.x - outer.x), p.y - (inner.y - outer.y));
  return {};
}

Position WindowImpl::outer_position() const {
  if (!window_) return {};
  GdkWindow* gw = gtk_widget_get_window(window_);
  if (!gw) return {};
  GdkRectangle r{};
  gdk_window_get_frame_extents(gw, &r);
  return {r.x, r.y};
}

Size WindowImpl::outer_size() const {
  if (!window_) return {};
  GdkWindow* gw = gtk_widget_get_window(window_);
  if (!gw) return inner_size();
  GdkRectangle r{};
  gdk_window_get_frame_extents(gw, &r);
  return {r.width, r.height};
}

Result<void> WindowImpl::set_min_size(Size size) {
  if (!window_) return no_window();
  GdkGeometry hints{};
  hints.min_width = size.width;
  hints.min_height = size.height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  return {};
}

double WindowImpl::scale_factor() const { return window_ ? gtk_widget_get_scale_factor(window_) : 1.0; }

void WindowImpl::evaluate_script(std::string_view script) {
  if (!webview_) return;
  // WebKit runs a script evaluated while a navigation is still provisional in
  // the outgoing document (at start-up, the empty initial one), where a
  // location change it makes is then overtaken by that navigation. Such a
  // script waits for the new document instead.
  if (provisional_) {
    held_scripts_.emplace_back(script);
    return;
  }
  webkit_web_view_evaluate_javascript(webview_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void WindowImpl::load_url(std::string_view url) {
  if (!webview_) return;
  const std::string u(url);
  // The load is provisional from now on, before WebKit reports its start.
  provisional_ = true;
  webkit_web_view_load_uri(webview_, u.c_str());
}

std::string WindowImpl::committed_url() const { return webview_ ? committed_url_ : std::string(); }

std::string WindowImpl::url() const {
  if (!webview_) return {};
  const char* u = webkit_web_view_get_uri(webview_);
  return u ? u : "";
}

ListenerId WindowImpl::on_event(std::function<void(const WindowEvent&)> listener) {
  ListenerId id = app_.next_id();
  listeners_[id] = std::move(listener);
  return id;
}

void WindowImpl::remove_listener(ListenerId id) { listeners_.erase(id); }

void WindowImpl::set_menu_bar(GtkWidget* menubar, GtkAccelGroup* accels) {
  if (!window_) return;
  if (menubar_) gtk_widget_destroy(menubar_);
  if (accels_) gtk_window_remove_accel_group(GTK_WINDOW(window_), accels_.get());
  accels_ = Ref<GtkAccelGroup>::add(accels);
  gtk_window_add_accel_group(GTK_WINDOW(window_), accels_.get());
  menubar_ = menubar;
  gtk_box_pack_start(GTK_BOX(box_), menubar_, FALSE, FALSE, 0);
  gtk_widget_show_all(menubar_);
}

}  // namespace tallyvine::shell::gtk
