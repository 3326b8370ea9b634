// The Windows program's entry: --version, the WebView2 runtime check, the
// single instance, the URL scheme's registration, and the main window with
// its webview, menus and tray around one message loop.
#include <windows.h>

#include <WebView2.h>
#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <tallyvine/bundle/bundle.hpp>
#include <tallyvine/integrations/deep_links.hpp>
#include <tallyvine/integrations/host.hpp>
#include <tallyvine/integrations/menus.hpp>
#include <tallyvine/lib/config.hpp>
#include <tallyvine/settings.hpp>
#include <tallyvine/shell/deep_links.hpp>
#include <tallyvine/shell/navigation.hpp>
#include <tallyvine/win32/dialog.hpp>
#include <tallyvine/win32/opener.hpp>
#include <tallyvine/win32/placement.hpp>
#include <tallyvine/win32/runtime.hpp>
#include <tallyvine/win32/scheme.hpp>
#include <tallyvine/win32/single_instance.hpp>
#include <tallyvine/win32/text.hpp>
#include <tallyvine/win32/webview.hpp>
#include <tallyvine/win32/window.hpp>

#include "webview_com.hpp"

#ifndef TALLYVINE_VERSION
#error "TALLYVINE_VERSION must be defined by the build"
#endif

namespace {

namespace tw = tallyvine::win32;
namespace ti = tallyvine::integrations;
namespace settings = tallyvine::settings;

constexpr std::array<std::string_view, 1> schemes{"tallyvine"};

// A program of the GUI subsystem has no console of its own: when started from
// one without redirection, --version writes to the console it was started from.
void attach_parent_console() {
  if (GetStdHandle(STD_OUTPUT_HANDLE) != nullptr) return;
  if (AttachConsole(ATTACH_PARENT_PROCESS)) {
    std::freopen("CONOUT$", "w", stdout);
    std::freopen("CONOUT$", "w", stderr);
  }
}

// Start-up failures end the program with their English message.
int fail_start(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  return 1;
}

void report_missing_runtime(const tw::RuntimeCheck& check) {
  std::fprintf(stderr, "%s\n", tw::runtime_missing_message(check).c_str());
  std::fflush(stderr);
  MessageBoxW(nullptr, tw::runtime_missing_text.data(), tw::runtime_missing_title.data(),
              MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

std::string local_origin() { return "http://127.0.0.1:" + std::to_string(settings::local_origin_port); }

// <local application data>\<identifier>\WebView2: the engine's browser data
// (cookies, storage, service workers), kept across starts.
std::wstring browser_data_folder() {
  wchar_t* folder = nullptr;
  std::wstring out;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &folder)))
    out = (std::filesystem::path(folder) / tw::widen(settings::app_identifier) / L"WebView2").wstring();
  CoTaskMemFree(folder);
  return out;
}

// The integrations' view of the running program: the main window and its
// webview. The shell's event bus is not part of the Windows build yet, so
// shell events have no listeners here; page events still reach the page as
// DOM events through the script the integrations evaluate.
class WindowHost final : public ti::Host {
 public:
  tw::MainWindow* window = nullptr;
  ICoreWebView2* webview = nullptr;

  void emit_event(std::string_view, const tallyvine::shell::Json&) override {}
  void emit_event_to(std::string_view, std::string_view, const tallyvine::shell::Json&) override {}
  bool has_main_window() override { return window != nullptr; }
  bool eval_in_main_window(std::string_view script) override {
    return webview && SUCCEEDED(webview->ExecuteScript(tw::widen(script).c_str(), nullptr));
  }
  bool load_in_main_window(std::string_view url) override {
    return webview && SUCCEEDED(webview->Navigate(tw::widen(url).c_str()));
  }
  bool show_main_window() override { return window && window->show(); }
  bool focus_main_window() override { return window && window->focus(); }
  bool hide_main_window() override { return window && window->hide(); }
  std::optional<bool> main_window_visible() override {
    if (!window) return std::nullopt;
    return window->is_visible();
  }
  std::optional<bool> main_window_minimized() override {
    if (!window) return std::nullopt;
    return window->is_minimized();
  }
  std::optional<std::string> main_window_url() override {
    if (!webview) return std::nullopt;
    tw::com::EngineString source;
    if (FAILED(webview->get_Source(source.out()))) return std::nullopt;
    return tw::narrow(source.view());
  }
  std::string front_end_origin() override { return local_origin(); }
  std::string hosted_origin() override { return std::string(settings::hosted_web_origin); }
  // No sign-in of this app can be pending: starting one is a page call, and
  // the page calls are not served by the Windows build yet.
  bool claim_sign_in(tallyvine::shell::SignInReturn, std::string_view) override { return false; }
  void post(std::function<void()> task) override {
    if (window) window->post(std::move(task));
  }
  void exit(int code) override {
    if (window) window->close(code);
  }
};

// The webview once the controller is there: the adapter on it, then the
// first page.
struct Engine {
  tw::com::Ptr<ICoreWebView2Environment> environment;
  tw::com::Ptr<ICoreWebView2> webview;
  std::unique_ptr<tw::WebViewAdapter> adapter;
};

tallyvine::shell::Result<std::unique_ptr<tw::WebViewAdapter>> attach_adapter(ICoreWebView2* webview,
                                                                             ICoreWebView2Environment* environment) {
  // The local origin serves the web export compiled into the program
  // (tv_bundle_data), under the production policy of the configuration, as
  // the Linux origin server does.
  tw::WebViewSettings s;
  s.local_origin = local_origin();
  s.trusted_origins = {s.local_origin};
  if (!settings::hosted_web_origin.empty()) s.trusted_origins.emplace_back(settings::hosted_web_origin);
  s.bundle = &tallyvine::bundle::embedded();
  s.policy = tallyvine::lib::production_csp(tallyvine::lib::settings_hosts());
  tw::WebViewHooks hooks;
  hooks.call = [](const tw::WebViewCall& call, const std::function<void(std::string_view)>& reply) {
    // The shell's facilities and commands still need GLib: every call gets
    // a clear refusal instead of silence.
    const nlohmann::json answer = {{"ok", false}, {"error", call.name + " is not available in the Windows build yet"}};
    reply(answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  };
  tallyvine::shell::NavigationOrigins origins{
      .front_end = s.local_origin,
      .hosted = std::string(settings::hosted_web_origin),
      .always = tallyvine::shell::origin_list(settings::navigation_origins),
      .during_sign_in = {},
      .sign_in_return = tallyvine::shell::origin_list(settings::sign_in_return_origin),
  };
  hooks.navigation = [origins](std::string_view url) {
    return tallyvine::shell::top_level_navigation(url, origins, false);
  };
  hooks.open_outside = [](const std::string& url) { (void)tw::open_url(url); };
  hooks.document_committed = [] {};
  return tw::WebViewAdapter::attach(webview, environment, std::move(s), std::move(hooks));
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** wide_argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> argv;
  for (int i = 0; wide_argv && i < argc; ++i) argv.push_back(tw::narrow(wide_argv[i]));
  LocalFree(wide_argv);
  attach_parent_console();
  for (std::size_t i = 1; i < argv.size(); ++i) {
    if (argv[i] != "--version") continue;
    std::printf("%.*s %s\n", static_cast<int>(settings::product_name.size()), settings::product_name.data(),
                TALLYVINE_VERSION);
    return 0;
  }

  const tw::RuntimeCheck runtime = tw::check_runtime();
  if (!runtime.installed) {
    report_missing_runtime(runtime);
    return 1;
  }
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);

  // One instance per user session: a later one hands its arguments and
  // working folder to the first and ends.
  tw::SingleInstance instance(tw::widen(settings::app_identifier));
  auto first = instance.claim();
  if (!first) return fail_start("failed to start: " + first.error().message);
  if (!*first) {
    std::error_code ec;
    const auto here = std::filesystem::current_path(ec);
    // This process was just started by the user and may bring a window to
    // the front; the first instance may only if it is allowed to.
    AllowSetForegroundWindow(ASFW_ANY);
    auto handed = instance.hand_over(tw::Launch{argv, ec ? std::string() : tw::narrow(here.wstring())});
    if (!handed) return fail_start("failed to start: " + handed.error().message);
    return 0;
  }
  if (auto registered = tw::register_scheme(tw::widen(schemes[0]), tw::widen(settings::app_identifier)); !registered)
    return fail_start("Failed to setup app: " + registered.error().message);

  // WebView2 needs a single-threaded apartment on the user-interface thread.
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return fail_start("failed to start: CoInitializeEx");

  WindowHost host;
  tw::MainWindowOptions options;
  options.title = tw::widen(settings::product_name);
  options.min_width = settings::min_window_width;
  options.min_height = settings::min_window_height;
  options.state_file = tw::window_state_file(settings::app_identifier);
  options.menu = ti::menus::menu_bar();
  options.tray = true;
  for (auto& e : ti::menus::tray_entries()) options.tray_menu.push_back({std::move(e.id), std::move(e.caption)});
  // Both handlers see every entry and act on their own identifiers only.
  options.on_menu = [&host](std::string_view id) {
    ti::menus::handle_menu_bar_entry(host, id);
    ti::menus::handle_tray_entry(host, id);
  };
  options.on_tray_select = [&host] { ti::menus::toggle_main_window(host); };
  options.on_launch = [&host](const tw::Launch& launch) {
    // A launch that is the program and one URL of the scheme is the deep
    // link itself; the arguments go to the handler only when there was none.
    const auto url =
        tallyvine::shell::deep_links::start_url(tallyvine::shell::deep_links::program_arguments(launch.argv), schemes);
    if (url) ti::deep_links::handle_deep_link(host, *url);
    ti::deep_links::handle_launch_arguments(host, launch.argv, url.has_value());
  };
  options.on_about = [&host] {
    tw::show_message(host.window ? host.window->handle() : nullptr, tw::MessageKind::info, "Acerca de",
                     std::string(settings::product_name) + " " + TALLYVINE_VERSION);
  };
  auto window = tw::MainWindow::create(std::move(options));
  if (!window) return fail_start("failed to start: " + window.error().message);
  host.window = window->get();

  // Later launches arrive on a worker thread and go to the window's thread.
  std::thread listener([&instance, w = window->get()] {
    while (auto launch = instance.next_launch()) w->deliver_launch(std::move(*launch));
  });

  // Released before the apartment ends.
  auto engine = std::make_unique<Engine>();
  const long started =
      tw::create_environment(browser_data_folder(), [&](long result, ICoreWebView2Environment* environment) {
        if (!environment) {
          report_missing_runtime(tw::RuntimeCheck{false, {}, result});
          host.exit(1);
          return;
        }
        environment->AddRef();
        *engine->environment.out() = environment;
        const long hosted = (*window)->host_webview(environment, [&](long made, ICoreWebView2Controller* controller) {
          if (!controller || FAILED(controller->get_CoreWebView2(engine->webview.out())) || !engine->webview) {
            std::fprintf(stderr, "failed to start: the webview could not be made (0x%08lx)\n",
                         static_cast<unsigned long>(made));
            host.exit(1);
            return;
          }
          auto adapter = attach_adapter(engine->webview.get(), environment);
          if (!adapter) {
            std::fprintf(stderr, "failed to start: %s\n", adapter.error().message.c_str());
            host.exit(1);
            return;
          }
          engine->adapter = std::move(*adapter);
          host.webview = engine->webview.get();
          engine->webview->Navigate(tw::widen(local_origin() + "/desktop-start").c_str());
        });
        if (FAILED(hosted)) host.exit(1);
      });
  int code = 1;
  if (FAILED(started)) report_missing_runtime(tw::RuntimeCheck{false, {}, started});
  else code = tw::run_message_loop(**window);

  instance.stop();
  listener.join();
  host.webview = nullptr;
  host.window = nullptr;
  window->reset();
  engine.reset();
  CoUninitialize();
  std::fflush(stderr);
  return code;
}
