#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <tallyvine/shell/builder.hpp>
#include <tallyvine/shell/deep_links.hpp>
#include <tallyvine/shell/paths.hpp>
#include <tallyvine/shell/permissions.hpp>

#include "../page_scripts.hpp"
#include "backend.hpp"

namespace tallyvine::shell {

std::string_view facility_name(FacilityKind kind) {
  switch (kind) {
    case FacilityKind::single_instance: return "single instance";
    case FacilityKind::opener: return "open with the default handler";
    case FacilityKind::http_client: return "HTTP client";
    case FacilityKind::process: return "process control";
    case FacilityKind::dialogs: return "native dialogs";
    case FacilityKind::file_system: return "file system";
    case FacilityKind::notifications: return "notifications";
    case FacilityKind::deep_links: return "deep links";
    case FacilityKind::updater: return "updater";
  }
  return "unknown";
}

Facility single_instance(SecondInstanceFn on_second_launch) {
  return Facility{FacilityKind::single_instance, std::move(on_second_launch)};
}
Facility facility(FacilityKind kind) { return Facility{kind, {}}; }

namespace {

// 32 bytes from the kernel's CSPRNG, hex encoded. getrandom blocks only until
// the pool is initialised once after boot, which has long happened by the time
// a desktop session starts.
std::string draw_invoke_key() {
  unsigned char raw[32];
  std::size_t got = 0;
  while (got < sizeof raw) {
    ssize_t n = getrandom(raw + got, sizeof raw - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "unable to draw the invoke key from the system random source: %s\n", std::strerror(errno));
      std::_Exit(1);
    }
    got += static_cast<std::size_t>(n);
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string key;
  for (unsigned char c : raw) {
    key += hex[c >> 4];
    key += hex[c & 15];
  }
  return key;
}

}  // namespace

struct Builder::State {
  gtk::AppImpl::Parts parts;
  std::string error;
};

Builder::Builder() : state_(std::make_unique<State>()) { state_->parts.key = draw_invoke_key(); }
Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;

Builder& Builder::install(Facility f) {
  const auto expected = static_cast<FacilityKind>(state_->parts.facilities.size());
  if (state_->error.empty() && (state_->parts.facilities.size() >= facility_count || f.kind != expected))
    state_->error = "the " + std::string(facility_name(f.kind)) + " facility was installed out of order";
  state_->parts.facilities.push_back(std::move(f));
  return *this;
}

Builder& Builder::commands(std::vector<Command> commands) {
  state_->parts.commands = std::move(commands);
  return *this;
}

Builder& Builder::menu_listener(MenuListener listener) {
  state_->parts.menu_listener = std::move(listener);
  return *this;
}

Builder& Builder::setup(SetupFn setup) {
  state_->parts.setup = std::move(setup);
  return *this;
}

const std::string& Builder::invoke_key() const { return state_->parts.key; }

namespace {

class Launched final : public Application {
 public:
  explicit Launched(std::unique_ptr<gtk::AppImpl> app) : app_(std::move(app)) {}
  bool is_secondary() const override { return app_->is_remote(); }
  int run() override { return app_->run(); }

 private:
  std::unique_ptr<gtk::AppImpl> app_;
};

}  // namespace

Result<std::unique_ptr<Application>> Builder::build(Context context, LaunchOptions options) && {
  if (!state_->error.empty()) return fail(state_->error);
  if (state_->parts.facilities.size() != facility_count)
    return fail("all nine facilities must be installed before building the application");
  auto app = std::make_unique<gtk::AppImpl>(std::move(state_->parts), std::move(context), std::move(options));
  // Facilities initialise in registration order: the single-instance check is
  // the first thing that happens.
  if (auto r = app->register_instance(); !r) return std::unexpected(r.error());
  if (!app->is_remote() && !app->options().development) {
    // Bound only once we know we are the first instance, and before any window
    // can load from it.
    if (auto r = gtk::start_origin_server(app->context()); !r) return std::unexpected(r.error());
  }
  return std::unique_ptr<Application>(std::make_unique<Launched>(std::move(app)));
}

namespace gtk {

AppImpl::AppImpl(Parts parts, Context context, LaunchOptions options)
    : parts_(std::move(parts)), context_(std::move(context)), options_(std::move(options)) {
  front_end_origin_ = std::string(options_.development ? context_.config.dev_server_url : context_.config.local_origin);
  if (auto url = start_url(options_.argv)) start_urls_ = {std::move(*url)};
  // Resolved now, before an update can replace the file: afterwards
  // /proc/self/exe keeps naming the old build.
  if (auto exe = updater::running_executable()) executable_ = std::move(*exe);
}

AppImpl::~AppImpl() = default;

std::optional<std::string> AppImpl::start_url(const std::vector<std::string>& argv) const {
  return deep_links::start_url(deep_links::program_arguments(argv), context_.config.deep_link_schemes);
}

Result<void> AppImpl::register_instance() {
  const std::string id(context_.config.identity.identifier);
  // The program name becomes the windows' WM_CLASS, which the desktop entry's
  // StartupWMClass names, so docks match the window to the entry.
  g_set_prgname(id.c_str());
  g_set_application_name(std::string(context_.config.identity.product_name).c_str());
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
  for (auto& a : options_.argv) argv.push_back(const_cast<char*>(a.c_str()));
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
    auto failed = updater::exec_restart(updater::restart_command(executable_, options_.argv));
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
  // The deep-link facility examines the arguments first and notifies its URL
  // listeners; only then does the second-launch callback see them, so a
  // sign-in URL reaches the deep-link handler through the listener before the
  // callback hands it every argument again.
  if (auto url = app->start_url(launch.argv)) {
    app->start_urls_ = {std::move(*url)};
    const std::vector<std::string> urls = app->start_urls_;
    auto listeners = app->url_listeners_;  // a listener may unsubscribe while we iterate
    for (auto& [id, fn] : listeners) fn(urls);
  }
  const auto& single = app->parts_.facilities.front();
  if (single.second_instance) single.second_instance(*app, launch);
  return 0;
}

namespace {

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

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
  const std::string data = data_dir(context_, g_get_user_data_dir());
  const std::string cache = data_dir(context_, g_get_user_cache_dir());
  auto manager = Ref<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
  web_context_ = Ref<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
  const std::string cookies = data + "/cookies.sqlite";
  webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(web_context_.get()),
                                               cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

  if (options_.automation) {
    webkit_web_context_set_automation_allowed(web_context_.get(), TRUE);
    g_signal_connect(web_context_.get(), "automation-started", G_CALLBACK(on_automation_started), this);
  }

  // Page scripts go only into the top frame of the two trusted origins. The
  // engine's allow-list matches scheme and host (it ignores the port), and the
  // isolated bridge then compares the whole origin itself.
  std::vector<std::string> trusted{front_end_origin_};
  if (!context_.config.hosted_origin.empty()) trusted.emplace_back(context_.config.hosted_origin);
  std::vector<std::string> patterns;
  for (const auto& origin : trusted) {
    const ScopedUrl parsed = ScopedUrl::parse(origin);
    if (parsed && g_uri_get_host(parsed.get()))
      patterns.push_back(std::string(g_uri_get_scheme(parsed.get())) + "://" + g_uri_get_host(parsed.get()) + "/*");
  }
  std::vector<const char*> allow;
  for (const auto& p : patterns) allow.push_back(p.c_str());
  allow.push_back(nullptr);
  // The page's API first, then each facility's own in facility order.
  std::vector<std::string> sources{scripts::page_api(trusted)};
  if (options_.development) sources.push_back(scripts::development_csp(context_.config.development_csp));
  for (const Facility& f : parts_.facilities) {
    if (f.kind == FacilityKind::opener) sources.push_back(scripts::opener());
    if (f.kind == FacilityKind::dialogs) sources.push_back(scripts::dialogs());
    if (f.kind == FacilityKind::notifications) sources.push_back(scripts::notifications());
  }
  const std::string bridge = channel_script(parts_.key, trusted);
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

  for (const WindowConfig& wc : context_.config.windows) {
    if (!wc.create_at_start) continue;
    windows_.push_back(
        std::make_unique<WindowImpl>(*this, wc, web_context_.get(), content_for_window(), options_.automation));
    std::string url = front_end_origin_ + std::string(wc.first_page);
    windows_.back()->load_url(url);
  }

  if (parts_.setup) {
    if (auto r = parts_.setup(*this); !r) fatal("Failed to setup app: " + r.error().message);
  }
  // A build that an update installed removes the one it replaced, now that it runs.
  if (!executable_.empty()) post([exe = executable_] { updater::finish_after_start(exe); });
  // Windows are mapped only now: a size, position or maximized state set on a
  // window that is shown but not yet framed by the window manager lands
  // differently from run to run, and setup is where the stored placement is applied.
  for (const WindowConfig& wc : context_.config.windows) {
    if (!wc.create_at_start || !wc.visible) continue;
    if (Window* w = window(wc.label)) w->show();
  }
}

void AppImpl::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  auto* app = static_cast<AppImpl*>(self);
  auto* info = webkit_application_info_new();
  const std::string name(app->context_.config.identity.product_name);
  webkit_application_info_set_name(info, name.c_str());
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(std::string(app->context_.config.identity.version).c_str(), "%u.%u.%u", &major, &minor, &micro);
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

WindowImpl* AppImpl::window_for(WebKitWebView* webview) {
  for (auto& w : windows_)
    if (w->webview() == webview) return w.get();
  return nullptr;
}

void AppImpl::remove_window(WindowImpl* window) {
  std::erase_if(windows_, [&](const auto& w) { return w.get() == window; });
}

void AppImpl::deliver(const Event& event, std::string_view only_window) {
  auto listeners = listeners_;  // a listener may (un)subscribe while we iterate
  for (auto& [id, entry] : listeners)
    if (entry.first == event.name) entry.second(event);
  const std::string payload = event.payload.dump();
  for (auto& w : windows_) {
    if (!only_window.empty() && w->label() != only_window) continue;
    if (w->page_listens_to(event.name)) w->evaluate_script(scripts::dispatch_event(event.name, payload));
  }
}

void AppImpl::emit(std::string_view event, const Json& payload) {
  deliver(Event{std::string(event), payload, {}}, {});
}

void AppImpl::emit_to(std::string_view target, std::string_view event, const Json& payload) {
  if (target.empty()) return;
  deliver(Event{std::string(event), payload, {}}, target);
}

ListenerId AppImpl::listen(std::string_view event, EventListener listener) {
  ListenerId id = next_id();
  listeners_[id] = {std::string(event), std::move(listener)};
  return id;
}

void AppImpl::unlisten(ListenerId id) { listeners_.erase(id); }

void AppImpl::menu_activated(std::string_view id) {
  if (parts_.menu_listener) parts_.menu_listener(*this, id);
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

ListenerId AppImpl::on_open_urls(std::function<void(const std::vector<std::string>&)> listener) {
  ListenerId id = next_id();
  url_listeners_[id] = std::move(listener);
  return id;
}

Result<void> AppImpl::register_schemes() {
  // The freedesktop form of a per-user scheme registration (the registry's
  // software classes on Windows): a desktop entry in $XDG_DATA_HOME/applications
  // that claims x-scheme-handler/<scheme>, made the default in
  // $XDG_CONFIG_HOME/mimeapps.list. Every start rewrites it, so it names the
  // executable that ran last.
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail("cannot find the executable: " + ec.message());
  return deep_links::register_schemes(exe, context_.config.identity, context_.config.deep_link_schemes,
                                      {g_get_user_data_dir(), g_get_user_config_dir()});
}

updater::Updater& AppImpl::updater() {
  if (!updater_) {
    const std::string endpoint(context_.config.updater_endpoint);
    updater::LinuxUpdaterConfig config;
    config.endpoint = endpoint;
    config.public_key = std::string(context_.config.updater_pubkey);
    config.current_version = std::string(context_.config.identity.version);
    config.executable = executable_;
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
