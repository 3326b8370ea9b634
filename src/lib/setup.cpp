#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include <tallyvine/bundle/bundle.hpp>
#include <tallyvine/lib/command_line.hpp>
#include <tallyvine/lib/config.hpp>
#include <tallyvine/lib/setup.hpp>
#include <tallyvine/settings.hpp>

#include "context.hpp"

// Set by the build: whether this build has the development switches (on for
// the test profile, off for release).
#ifndef TALLYVINE_DEV_SWITCHES
#define TALLYVINE_DEV_SWITCHES 0
#endif

namespace tallyvine::lib {

namespace {

[[noreturn]] void fatal(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace

shell::Result<void> setup(shell::App& app, const Integrations& parts) {
  // 1. The main window.
  shell::Window* main = app.window("main");
  if (!main)
    fatal("the main window must exist: no window is labelled \"main\"; check the window list of the configuration");

  // 2-3. Window placement: restore, then keep it saved.
  parts.restore_window_state(app, *main);
  parts.attach_window_state_listener(app, *main);

  // 4. The title, although the window was created with it.
  if (!main->set_title(settings::product_name)) fatal("failed to set window title");

  // 5. The loopback sign-in server, on a detached thread that setup does not wait for.
  try {
    std::thread([&app, fn = parts.loopback_server] { fn(app); }).detach();
  } catch (const std::system_error&) {
    fatal("failed to spawn thread");
  }

  // 6. Deep links: (a) later URLs, (b) start-up URLs, (c) per-user scheme registration.
  app.deep_links().on_open_urls([&app, handler = parts.deep_link_handler](const std::vector<std::string>& urls) {
    for (const auto& url : urls) handler(app, url);
  });
  for (const auto& url : app.deep_links().current()) parts.deep_link_handler(app, url);
  if (auto r = app.deep_links().register_schemes(); !r) return r;

  // 7. The menu bar as the application menu.
  if (auto r = app.set_menu(parts.menu_bar()); !r) return r;

  // 8. The tray icon.
  return parts.tray(app);
}

namespace {

struct ContextJob {
  shell::Context context;
};

void* build_context_thread(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  job->context = build_context();
  return nullptr;
}

// Builds the application context on a short-lived thread with an 8 MiB stack
// and waits for it. The generated tables are large static initialisers; the
// thread keeps their first touch off the main thread's smaller stack limit.
shell::Context context_on_thread() {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  if (pthread_attr_setstacksize(&attr, std::size_t{8} * 1024 * 1024) != 0)
    fatal("unable to create thread with 8MiB stack");
  ContextJob job;
  pthread_t thread;
  if (pthread_create(&thread, &attr, build_context_thread, &job) != 0) fatal("unable to create thread with 8MiB stack");
  pthread_attr_destroy(&attr);
  pthread_setname_np(thread, "gen-context");
  pthread_join(thread, nullptr);
  if (!job.context.bundle) fatal("failed to build the application context: the web bundle is missing");
  return std::move(job.context);
}

}  // namespace

int run(int argc, char** argv) {
  shell::LaunchOptions options;
  for (int i = 0; i < argc; ++i) options.argv.emplace_back(argv[i]);
  // Checked before anything else, --version included, so a refused switch
  // never goes unnoticed.
  auto switches = development_switches(options.argv, std::getenv("TALLYVINE_DEV"), TALLYVINE_DEV_SWITCHES != 0);
  if (!switches) {
    std::fprintf(stderr, "%s\n", switches.error().c_str());
    return refused_switch_status;
  }
  options.development = switches->development;
  options.automation = switches->automation;
  // --help, --version and an unknown switch are answered here, before any part of
  // the window or the single instance exists: they need no display.
  const auto& id = configuration().identity;
  const CommandLine command_line = read_command_line(options.argv, TALLYVINE_DEV_SWITCHES != 0);
  switch (command_line.action) {
    case CommandLineAction::run: break;
    case CommandLineAction::help:
      std::fputs(usage(id.product_name, TALLYVINE_DEV_SWITCHES != 0).c_str(), stdout);
      return 0;
    case CommandLineAction::version:
      std::printf("%.*s %.*s\n", static_cast<int>(id.product_name.size()), id.product_name.data(),
                  static_cast<int>(id.version.size()), id.version.data());
      return 0;
    case CommandLineAction::unknown_switch:
      std::fprintf(stderr, "tallyvine: unknown option %s\n%s", command_line.unknown.c_str(),
                   usage(id.product_name, TALLYVINE_DEV_SWITCHES != 0).c_str());
      return unknown_switch_status;
  }

  const Integrations parts = integrations();

  // 1. The builder draws the invoke key.
  shell::Builder builder;
  // 2. The nine facilities, in order.
  builder.install(shell::single_instance(parts.second_instance));
  for (auto kind : {shell::FacilityKind::opener, shell::FacilityKind::http_client, shell::FacilityKind::process,
                    shell::FacilityKind::dialogs, shell::FacilityKind::file_system, shell::FacilityKind::notifications,
                    shell::FacilityKind::deep_links, shell::FacilityKind::updater})
    builder.install(shell::facility(kind));
  // 3. Command dispatcher, global menu listener, setup sequence.
  builder.commands(app_commands(parts.commands));
  builder.menu_listener(parts.menu_listener);
  builder.setup([parts](shell::App& app) { return setup(app, parts); });

  // 4. The application context, on its own thread.
  shell::Context context = context_on_thread();

  // 5. Build: the single-instance check, then (first instance only) the local origin.
  auto app = std::move(builder).build(std::move(context), std::move(options));
  if (!app) fatal("an error occurred while running the application: " + app.error().message);

  // 6. The event loop; windows and setup come when it is ready.
  return (*app)->run();
}

}  // namespace tallyvine::lib
