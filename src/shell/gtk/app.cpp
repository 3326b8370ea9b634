// The GTK application: the single instance through GApplication, the web
// context with its page scripts, the windows, and the facilities' backend.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <tallyvine/shell/deep_links.hpp>
#include <tallyvine/updater/install.hpp>
#include <tallyvine/updater/linux_updater.hpp>
#include <tallyvine/updater/updater.hpp>

#include "../page_scripts.hpp"
#include "backend.hpp"
#include "origin_server.hpp"

namespace tallyvine::shell {

namespace {

class Launched final : public Application {
 public:
  explicit Launched(std::unique_ptr<gtk::AppImpl> app) : app_(std::move(app)) {}
  int run() override { return app_->run(); }

 private:
  std::unique_ptr<gtk::AppImpl> app_;
};

}  // namespace

Result<std::unique_ptr<Application>> core::make_application(Parts parts, Context context, LaunchOptions options) {
  auto app = std::make_unique<gtk::AppImpl>(std::move(parts), std::move(context), std::move(options));
  // The single-instance check is the first thing that happens.
  if (auto r = app->register_instance(); !r) return std::unexpected(r.error());
  if (!app->is_remote() && !app->options().development) {
    // Bound only once we know we are the first instance, and before any window
    // can load from it.
    if (auto r = gtk::start_origin_server(app->context()); !r) return std::unexpected(r.error());
  }
  return std::unique_ptr<Application>(std::make_unique<Launched>(std::move(app)));
}

namespace gtk {

AppImpl::AppImpl(core::Parts parts, Context context, LaunchOptions options)
    : Shell(std::move(parts), std::move(context), std::move(options)) {}

AppImpl::~AppImpl() = default;

Result<void> AppImpl::register_instance() {
  const std::string id(context().config.identity.identifier);
  // The program name becomes the windows' WM_CLASS, which the desktop entry's
  // StartupWMClass names, so docks match the window to the entry.
  g_set_prgname(id.c_str());
  g_set_application_name(std::string(context().config.identity.product_name).c_str());
  gapp_ = Ref<GtkApplication>::adopt(gtk_application_new(id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE));
  g_signal_connect(gapp_.get(), "command-line", G_CALLBACK(on_command_line), this);
  GError* raw = nullptr;
  if (!g_application_register(G_APPLICATION(gapp_.get()), nullptr, &raw)) {
    OwnedError err(raw);
    return fail("an error occurred while running the application: " + error_text(err.get()));
  }
  return {};
}

bool AppImpl::is_remote() const {
  // The primary instance is unregistered once its loop has ended, and GLib
  // treats asking an unregistered application as a programming error; a
  // secondary instance stays registered after handing its arguments over.
  GApplication* app = G_APPLICATION(gapp_.get());
  return g_application_get_is_registered(app) && g_application_get_is_remote(app);
}

int AppImpl::run() {
  std::vector<char*> argv;
  for (auto& a : options().argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int status = g_application_run(G_APPLICATION(gapp_.get()), static_cast<int>(argv.size() - 1), argv.data());
  if (is_remote()) return status;
  if (restart_) {
    // Restart: the bus name and the local origin's port are released only when
    // this process is gone, so the new image replaces this one in place (same
    // pid, same arguments) after the loop has wound down.
    // The installed build is started by its path, with this copy's switches
    // and without the start URL it was given, whose code is spent by now.
    windows_.clear();
    gapp_ = {};
    // When the installed build cannot be started, the one it replaced is put
    // back and started instead.
    auto failed = updater::exec_restart(updater::restart_command(executable(), options().argv));
    std::fprintf(stderr, "failed to restart: %s\n", failed ? "" : failed.error().message.c_str());
    return 1;
  }
  return status != 0 ? status : exit_code_;
}

int AppImpl::on_command_line(GApplication*, GApplicationCommandLine* cmdline, gpointer self) {
  auto* app = static_cast<AppImpl*>(self);
  if (!g_application_command_line_get_is_remote(cmdline)) {
    app->start_windows();
    return 0;
  }
  int argc = 0;
  OwnedStrv args(g_application_command_line_get_arguments(cmdline, &argc));
  SecondLaunch launch;
  for (int i = 0; i < argc; ++i) launch.argv.emplace_back(args.get()[i]);
  if (const char* cwd = g_application_command_line_get_cwd(cmdline)) launch.cwd = cwd;
  app->second_launch(launch);
  return 0;
}

namespace {

std::string data_dir(const Context& c, const char* base) {
  return std::string(base) + "/" + std::string(c.config.identity.identifier);
}

}  // namespace

void AppImpl::start_windows() {
  if (started_) return;
  started_ = true;

  // Browser data (cookies, local storage, IndexedDB, service workers, caches)
  // lives in the per-user folders named by the identifier; the sign-in session
  // and the offline layer depend on it surviving restarts.
  const std::string data = data_dir(context(), g_get_user_data_dir());
  const std::string cache = data_dir(context(), g_get_user_cache_dir());
  auto manager = Ref<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
  web_context_ = Ref<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
  const std::string cookies = data + "/cookies.sqlite";
  webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(web_context_.get()),
                                               cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

  if (options().automation) {
    webkit_web_context_set_automation_allowed(web_context_.get(), TRUE);
    g_signal_connect(web_context_.get(), "automation-started", G_CALLBACK(on_automation_started), this);
  }

  // Page scripts go only into the top frame of the two trusted origins. The
  // engine's allow-list matches scheme and host (it ignores the port), and the
  // isolated bridge then compares the whole origin itself.
  const std::vector<std::string> trusted = trusted_origins();
  std::vector<std::string> patterns;
  for (const auto& origin : trusted) {
    const ScopedUrl parsed = ScopedUrl::parse(origin);
    const std::optional<std::string>& host = parsed.parts().host;
    if (parsed && host) patterns.push_back(parsed.parts().scheme + "://" + *host + "/*");
  }
  std::vector<const char*> allow;
  allow.reserve(patterns.size());
  for (const auto& p : patterns) allow.push_back(p.c_str());
  allow.push_back(nullptr);
  const std::vector<std::string> sources = page_scripts();
  const std::string bridge = bridge_script();
  const std::string world(scripts::bridge_world);
  auto content_for_window = [&] {
    auto content = Ref<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    auto add = [&](WebKitUserScript* script) {
      webkit_user_content_manager_add_script(content.get(), script);
      webkit_user_script_unref(script);
    };
    add(webkit_user_script_new_for_world(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(), allow.data(),
                                         nullptr));
    for (const auto& src : sources)
      add(webkit_user_script_new(src.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow.data(), nullptr));
    return content;
  };

  for (const WindowConfig& wc : context().config.windows) {
    if (!wc.create_at_start) continue;
    windows_.push_back(
        std::make_unique<WindowImpl>(*this, wc, web_context_.get(), content_for_window(), options().automation));
    std::string url = std::string(front_end_origin()) + std::string(wc.first_page);
    windows_.back()->load_url(url);
  }

  run_setup();
  // A build that an update installed removes the one it replaced, now that it runs.
  if (!executable().empty()) post([exe = executable()] { updater::finish_after_start(exe); });
  // Windows are mapped only now: a size, position or maximized state set on a
  // window that is shown but not yet framed by the window manager lands
  // differently from run to run, and setup is where the stored placement is applied.
  for (const WindowConfig& wc : context().config.windows) {
    if (!wc.create_at_start || !wc.visible) continue;
    if (Window* w = window(wc.label)) w->show();
  }
}

void AppImpl::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  auto* app = static_cast<AppImpl*>(self);
  auto* info = webkit_application_info_new();
  const std::string name(app->context().config.identity.product_name);
  webkit_application_info_set_name(info, name.c_str());
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(std::string(app->context().config.identity.version).c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, static_cast<guint64>(major), static_cast<guint64>(minor),
                                      static_cast<guint64>(micro));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create), self);
}

WebKitWebView* AppImpl::on_automation_create(WebKitAutomationSession*, gpointer self) {
  // WebDriver drives the one main window; it never opens windows of its own.
  auto* app = static_cast<AppImpl*>(self);
  return app->windows_.empty() ? nullptr : app->windows_.front()->webview();
}

void AppImpl::post(std::function<void()> fn) {
  auto* heap = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

Window* AppImpl::window(std::string_view label) {
  for (auto& w : windows_)
    if (w->label() == label) return w.get();
  return nullptr;
}

std::vector<Window*> AppImpl::all_windows() {
  std::vector<Window*> out;
  out.reserve(windows_.size());
  for (auto& w : windows_) out.push_back(w.get());
  return out;
}

Result<void> AppImpl::set_menu(const MenuBar& menu) {
  for (auto& w : windows_) {
    auto accels = Ref<GtkAccelGroup>::adopt(gtk_accel_group_new());
    auto bar = build_menu_bar(*this, menu, accels.get(), w->gtk_window());
    if (!bar) return std::unexpected(bar.error());
    w->set_menu_bar(*bar, accels.get());
  }
  return {};
}

void AppImpl::exit(int code) {
  exit_code_ = code;
  g_application_quit(G_APPLICATION(gapp_.get()));
}

void AppImpl::restart() {
  restart_ = true;
  g_application_quit(G_APPLICATION(gapp_.get()));
}

Result<void> AppImpl::register_schemes() {
  // The freedesktop form of a per-user scheme registration: a desktop entry in
  // $XDG_DATA_HOME/applications that claims x-scheme-handler/<scheme>, made
  // the default in $XDG_CONFIG_HOME/mimeapps.list. Every start rewrites it, so
  // it names the executable that ran last.
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail("cannot find the executable: " + ec.message());
  return deep_links::register_schemes(exe, context().config.identity, context().config.deep_link_schemes,
                                      {g_get_user_data_dir(), g_get_user_config_dir()});
}

updater::Updater& AppImpl::updater() {
  if (!updater_) {
    const std::string endpoint(context().config.updater_endpoint);
    updater::LinuxUpdaterConfig config;
    config.endpoint = endpoint;
    config.public_key = std::string(context().config.updater_pubkey);
    config.current_version = std::string(context().config.identity.version);
    config.executable = executable();
    // Plain http is allowed only when the compiled-in feed itself is a
    // loopback fixture, as in the test profile; a release feed is https.
    config.url_policy.allow_loopback_http = endpoint.starts_with("http://127.0.0.1:");
    config.session = http_session();
    updater_ = updater::make_linux_updater(std::move(config));
  }
  return *updater_;
}

SoupSession* AppImpl::http_session() {
  if (!http_) http_ = Ref<SoupSession>::adopt(soup_session_new_with_options("timeout", 60, nullptr));
  return http_.get();
}

}  // namespace gtk
}  // namespace tallyvine::shell
