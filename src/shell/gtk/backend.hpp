#pragma once
// The GTK3 + WebKitGTK 4.1 backend: the concrete App and Window and the pieces
// they share. Private to src/shell/gtk.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <tallyvine/shell/app.hpp>
#include <tallyvine/shell/builder.hpp>

#include <tallyvine/updater/install.hpp>
#include <tallyvine/updater/linux_updater.hpp>
#include <tallyvine/updater/updater.hpp>

#include "gobject.hpp"

namespace tallyvine::shell::gtk {

class AppImpl;

class WindowImpl final : public Window {
 public:
  WindowImpl(AppImpl& app, const WindowConfig& config, WebKitWebContext* context,
             Ref<WebKitUserContentManager> content, bool automation);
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
  ListenerId on_event(std::function<void(const WindowEvent&)> listener) override;
  void remove_listener(ListenerId id) override;

  GtkWindow* gtk_window() const { return GTK_WINDOW(window_); }
  WebKitWebView* webview() const { return webview_; }
  void set_menu_bar(GtkWidget* menubar, GtkAccelGroup* accels);
  bool has_toplevel_fullscreen() const { return fullscreen_; }

  // Page listeners of the shell event bus; they belong to the current page
  // and go when the next page commits.
  void add_page_listener(ListenerId id, std::string event) { page_listeners_[id] = std::move(event); }
  bool remove_page_listener(ListenerId id) { return page_listeners_.erase(id) > 0; }
  bool page_listens_to(std::string_view event) const;

  // Page calls that have been admitted and not yet answered.
  int calls_in_flight() const { return calls_in_flight_; }
  void call_started() { ++calls_in_flight_; }
  void call_finished() {
    if (calls_in_flight_ > 0) --calls_in_flight_;
  }

 private:
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_state(GtkWidget*, GdkEventWindowState*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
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
  int calls_in_flight_ = 0;
  bool fullscreen_ = false;
  GdkWindowState state_ = GdkWindowState(0);
  Size last_size_;
  Position last_position_;
  std::map<ListenerId, std::function<void(const WindowEvent&)>> listeners_;
  std::map<ListenerId, std::string> page_listeners_;
  // A navigation has started and its document has not committed yet; scripts
  // evaluated meanwhile are held for the new document.
  bool provisional_ = false;
  std::vector<std::string> held_scripts_;
};

// The local app origin: a SoupServer on 127.0.0.1 on a thread of its own, so
// that decompressing a large asset never stalls the window.
Result<void> start_origin_server(const Context& context);

class AppImpl final : public App, public DeepLinks {
 public:
  struct Parts {
    std::string key;
    std::vector<Facility> facilities;
    std::vector<Command> commands;
    MenuListener menu_listener;
    SetupFn setup;
  };
  AppImpl(Parts parts, Context context, LaunchOptions options);
  ~AppImpl() override;

  Result<void> register_instance();
  bool is_remote() const;
  int run();

  // App
  void post(std::function<void()> fn) override;
  Window* window(std::string_view label) override;
  void emit(std::string_view event, const Json& payload) override;
  void emit_to(std::string_view target, std::string_view event, const Json& payload) override;
  ListenerId listen(std::string_view event, EventListener listener) override;
  void unlisten(ListenerId id) override;
  Result<void> set_menu(const MenuBar& menu) override;
  void menu_activated(std::string_view id) override;
  DeepLinks& deep_links() override { return *this; }
  const Context& context() const override { return context_; }
  void exit(int code) override;
  void restart() override;

  // DeepLinks
  std::vector<std::string> current() const override { return start_urls_; }
  ListenerId on_open_urls(std::function<void(const std::vector<std::string>&)> listener) override;
  Result<void> register_schemes() override;

  // Backend internals.
  ListenerId next_id() { return ++last_id_; }
  WindowImpl* window_for(WebKitWebView* webview);
  const std::vector<std::unique_ptr<WindowImpl>>& windows() const { return windows_; }
  const std::string& invoke_key() const { return parts_.key; }
  std::string_view front_end_origin() const override { return front_end_origin_; }
  const LaunchOptions& options() const { return options_; }
  GApplication* gapplication() const { return G_APPLICATION(gapp_.get()); }
  SoupSession* http_session();
  // The updater facility, made on first use; it names updates by handle only.
  updater::Updater& updater();
  // The program's file as it was at start-up: restart runs what is installed
  // there now, and the updater replaces it.
  const std::filesystem::path& executable() const { return executable_; }
  void deliver(const Event& event, std::string_view only_window);
  // A page call from `window`'s isolated bridge; always answers through `reply`.
  gboolean handle_message(WindowImpl& window, JSCValue* message, WebKitScriptMessageReply* reply);
  void dispatch(const std::string& name, const std::string& origin, const std::string& key, WindowImpl& window,
                const Json& args, CommandDone done);
  void remove_window(WindowImpl* window);

 private:
  static int on_command_line(GApplication*, GApplicationCommandLine*, gpointer self);
  static WebKitWebView* on_automation_create(WebKitAutomationSession*, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession*, gpointer self);
  void start_windows();
  // The start-URL rule of the deep-link facility applied to a launch's arguments.
  std::optional<std::string> start_url(const std::vector<std::string>& argv) const;

  Parts parts_;
  Context context_;
  LaunchOptions options_;
  Ref<GtkApplication> gapp_;
  Ref<WebKitWebContext> web_context_;
  Ref<SoupSession> http_;
  std::unique_ptr<updater::Updater> updater_;
  std::filesystem::path executable_;
  std::vector<std::unique_ptr<WindowImpl>> windows_;
  std::map<ListenerId, std::pair<std::string, EventListener>> listeners_;
  std::map<ListenerId, std::function<void(const std::vector<std::string>&)>> url_listeners_;
  std::vector<std::string> start_urls_;
  std::string front_end_origin_;
  ListenerId last_id_ = 0;
  bool started_ = false;
  bool restart_ = false;
  int exit_code_ = 0;
};

// Builds the GTK menu bar; custom entries call back into the app.
Result<GtkWidget*> build_menu_bar(AppImpl& app, const MenuBar& menu, GtkAccelGroup* accels, GtkWindow* window);
// Translates "CmdOrCtrl+Shift+M" into a GTK key and modifiers.
bool parse_accelerator(std::string_view text, guint* key, GdkModifierType* mods);

// The isolated bridge's script, with the channel's limits.
std::string channel_script(std::string_view invoke_key, std::span<const std::string> trusted_origins);

// Runs one facility operation for a page of `window`; the permission check has
// already admitted the call.
void run_operation(AppImpl& app, WindowImpl& window, std::string_view name, const Json& args, CommandDone done);

}  // namespace tallyvine::shell::gtk
