/*
 * Declares the GTK backend's two concrete types: WindowImpl implements the neutral Window over a
 * GtkWindow that holds a box, an optional menu bar and a WebKitWebView, and AppImpl implements
 * core::Shell over a GtkApplication, a WebKitWebContext and a libsoup session. AppImpl owns every
 * WindowImpl through windows_, and each window keeps a reference back to its app, so a window must
 * not outlive it. GTK and WebKit signals arrive at static callbacks that get the object back
 * through their gpointer argument. Page calls end in AppImpl::handle_message, and the friend
 * declaration lets WindowImpl reach AppImpl's private members.
 */
#pragma once
// The GTK3 + WebKitGTK 4.1 backend: the concrete Shell and Window. Private to
// src/shell/gtk; everything backend-neutral is in src/shell/core.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tallyvine/shell/glib.hpp>
#include <tallyvine/shell/navigation.hpp>

#include "../core/shell.hpp"

namespace tallyvine::shell::gtk {

using glib::error_text;
using glib::OwnedBytes;
using glib::OwnedError;
using glib::OwnedString;
using glib::OwnedStrv;
using glib::Ref;
using glib::take_string;

class AppImpl;

class WindowImpl final : public Window {
 public:
  // The web context is borrowed as a raw pointer, while the content manager comes as a Ref, so the
  // window holds its own reference to it in content_.
  WindowImpl(AppImpl& app, const WindowConfig& config, WebKitWebContext* context, Ref<WebKitUserContentManager> content,
             bool automation);
  ~WindowImpl() override;

  std::string_view label() const override { return label_; }
  void show() override;
  void hide() override;
  void focus() override;
  bool is_visible() const override;
  bool is_minimized() const override;
  bool is_focused() const override;
  void maximize() override;
  void unmaximize() override;
  bool is_maximized() const override;
  std::string title() const override;
  Result<void> set_title(std::string_view title) override;
  Size inner_size() const override;
  Result<void> set_inner_size(Size size) override;
  Position inner_position() const override;
  Result<void> set_inner_position(Position position) override;
  Position outer_position() const override;
  Size outer_size() const override;
  Result<void> set_min_size(Size size) override;
  double scale_factor() const override;
  void evaluate_script(std::string_view script) override;
  void load_url(std::string_view url) override;
  std::string url() const override;
  std::string committed_url() const override;
  ListenerId on_event(std::function<void(const WindowEvent&)> listener) override;
  void remove_listener(ListenerId id) override;

  // Returns null once window_ has been cleared, and the facilities treat null as a closed window
  // (see is_open and traits).
  GtkWindow* gtk_window() const { return window_ ? GTK_WINDOW(window_) : nullptr; }
  WebKitWebView* webview() const { return webview_; }
  void set_menu_bar(GtkWidget* menubar, GtkAccelGroup* accels);
  // Reads the cached fullscreen_ flag rather than asking GTK, so it is only as current as the last
  // update to that flag.
  bool has_toplevel_fullscreen() const { return fullscreen_; }

 private:
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_state(GtkWidget*, GdkEventWindowState*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  const NavigationOrigins& navigation_origins();
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer self);
  void fire(WindowEvent::Kind kind);

  AppImpl& app_;
  std::string label_;
  GtkWidget* window_ = nullptr;  // owned by GTK (the toplevel list and the application)
  GtkWidget* box_ = nullptr;
  GtkWidget* menubar_ = nullptr;
  WebKitWebView* webview_ = nullptr;
  Ref<GtkAccelGroup> accels_;
  Ref<WebKitUserContentManager> content_;
  bool fullscreen_ = false;
  // GdkWindowState(0) means no state flag is set: not minimized, maximized or fullscreen.
  GdkWindowState state_ = GdkWindowState(0);
  Size last_size_;
  Position last_position_;
  // Ordered by ListenerId; remove_listener takes an id that on_event returned.
  std::map<ListenerId, std::function<void(const WindowEvent&)>> listeners_;
  // A navigation has started and its document has not committed yet; scripts
  // evaluated meanwhile are held for the new document.
  bool provisional_ = false;
  std::vector<std::string> held_scripts_;
  // The address of the document shown, as it was when its load committed; a
  // load still in progress never changes it. (Same-document navigations keep
  // the origin, which is what callers use it for.)
  std::string committed_url_;
  std::optional<NavigationOrigins> navigation_origins_;
};

// The application side of the backend: GApplication setup, the window list, menus and the
// facilities (monitors, dialogs, HTTP, notifications) that core::Shell asks of a backend.
class AppImpl final : public core::Shell {
 public:
  AppImpl(core::Parts parts, Context context, LaunchOptions options);
  ~AppImpl() override;

  Result<void> register_instance();
  bool is_remote() const;
  int run();

  // App, the backend's part.
  void post(std::function<void()> fn) override;
  Window* window(std::string_view label) override;
  Result<void> set_menu(const MenuBar& menu) override;
  void exit(int code) override;
  void restart() override;
  Result<void> register_schemes() override;

  // The facilities' backend.
  std::vector<Window*> all_windows() override;
  bool is_open(const Window& window) const override;
  core::WindowTraits traits(Window& window) override;
  bool prefers_dark_theme() override;
  std::vector<core::Monitor> monitors(Window& window) override;
  std::optional<core::Monitor> primary_monitor(Window& window) override;
  std::optional<core::Monitor> current_monitor(Window& window) override;
  std::optional<core::Monitor> monitor_at(Window& window, Position point) override;
  Position cursor_position(Window& window) override;
  std::string engine_version() const override;
  void message_dialog(Window& window, core::MessageDialog dialog, std::function<void()> done) override;
  void file_dialog(Window& window, core::FileDialog dialog, core::FileDialogDone done) override;
  void fetch(const core::HttpRequest& request, CommandDone done) override;
  void notify(const core::Notification& notification) override;
  updater::Updater& updater() override;

  // A page call from `window`'s isolated bridge; always answers through `reply`.
  gboolean handle_message(WindowImpl& window, JSCValue* message, WebKitScriptMessageReply* reply);

 private:
  static int on_command_line(GApplication*, GApplicationCommandLine*, gpointer self);
  static WebKitWebView* on_automation_create(WebKitAutomationSession*, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession*, gpointer self);
  void start_windows();
  SoupSession* http_session();
  GApplication* gapplication() const { return G_APPLICATION(gapp_.get()); }
  friend class WindowImpl;

  Ref<GtkApplication> gapp_;
  Ref<WebKitWebContext> web_context_;
  Ref<SoupSession> http_;
  // Held by unique_ptr, so updater() hands out a reference that stays valid as long as the AppImpl
  // does.
  std::unique_ptr<updater::Updater> updater_;
  // unique_ptr keeps each WindowImpl at a fixed address as the vector grows, which the signal
  // handlers that were given a window's pointer as user data depend on.
  std::vector<std::unique_ptr<WindowImpl>> windows_;
  bool started_ = false;
  bool restart_ = false;
  // Starts at 0.
  int exit_code_ = 0;
};

// Builds the GTK menu bar; custom entries call back into the app.
Result<GtkWidget*> build_menu_bar(AppImpl& app, const MenuBar& menu, GtkAccelGroup* accels, GtkWindow* window);

}  // namespace tallyvine::shell::gtk
