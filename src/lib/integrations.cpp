// The one place where the pieces of other modules join start-up and setup: the
// integrations act through the shell's Host, placement persistence through the
// main window's StateWindow, and the tray is built from the menu data.
#include <string>

#include <tallyvine/bundle/bundle.hpp>
#include <tallyvine/integrations/deep_links.hpp>
#include <tallyvine/integrations/external_url.hpp>
#include <tallyvine/integrations/host.hpp>
#include <tallyvine/integrations/kitchen_ticket.hpp>
#include <tallyvine/integrations/loopback_server.hpp>
#include <tallyvine/integrations/menus.hpp>
#include <tallyvine/integrations/shell_host.hpp>
#include <tallyvine/lib/setup.hpp>
#include <tallyvine/platform/process.hpp>
#include <tallyvine/shell/deep_links.hpp>
#include <tallyvine/shell/tray.hpp>
#ifndef _WIN32
#include <tallyvine/shell/icon.hpp>
#include <tallyvine/window_state/window_state.hpp>
#endif

namespace tallyvine::lib {

namespace {

namespace ti = integrations;

shell::Result<void> build_tray(shell::App& app) {
  ti::Host& host = ti::shell_host(app);
  shell::TrayOptions options;
#ifndef _WIN32
  std::string png;
  if (const auto* asset = bundle::find(*app.context().bundle, "/tallyvine-icon.png")) bundle::decompress(*asset, png);
  // The default window icon's pixels, the tray's fallback when the bundle's
  // PNG cannot be decoded; none when the default icon cannot be decoded either.
  static const shell::icon::RgbaPixels fallback =
      shell::icon::decode_png_rgba(app.context().default_icon_png).value_or(shell::icon::RgbaPixels{});
  options.icon_png = std::span(reinterpret_cast<const std::uint8_t*>(png.data()), png.size());
  options.fallback_icon = {fallback.pixels, fallback.width, fallback.height};
#endif
  for (auto& e : ti::menus::tray_entries()) options.menu.push_back({std::move(e.id), std::move(e.caption)});
  options.on_activate = [&host] { ti::menus::toggle_main_window(host); };
  options.on_menu_item = [&app](std::string_view id) { app.menu_activated(id); };
  auto tray = shell::Tray::create(std::move(options));
  if (!tray) return std::unexpected(tray.error());
  // The icon lives as long as the process and goes with it; it is never torn
  // down on its own.
  new shell::Tray(std::move(*tray));
  return {};
}

#ifndef _WIN32
// Placement persistence keeps its window adapter for the life of the process;
// the listener outlives setup.
window_state::StateWindow& placement(shell::Window& w) {
  static auto* adapter = new window_state::ShellStateWindow(w);
  return *adapter;
}
#endif

// A command's outcome as the page's call receives it: no value, or the text.
shell::CommandResult command_result(const shell::Result<void>& r) {
  if (!r) return std::unexpected(r.error().message);
  return shell::Json();
}

}  // namespace

Integrations integrations() {
  Integrations parts;

  parts.second_instance = [](shell::App& app, const shell::SecondLaunch& launch) {
    // The facility has already handed a start URL to its listeners, which run
    // the same handler; the arguments go to it only when there was none.
    const bool delivered = shell::deep_links::start_url(shell::deep_links::program_arguments(launch.argv),
                                                        app.context().config.deep_link_schemes)
                               .has_value();
    ti::deep_links::handle_launch_arguments(ti::shell_host(app), launch.argv, delivered);
  };
  parts.menu_listener = [](shell::App& app, std::string_view id) {
    ti::Host& host = ti::shell_host(app);
    ti::menus::handle_menu_bar_entry(host, id);
    ti::menus::handle_tray_entry(host, id);
  };

  parts.commands.open_external_url = [](shell::App& app, std::string url, shell::CommandDone done) {
    // Opened on the desktop opener's queue: one after another, and the event
    // loop keeps running for the second launch a tallyvine:// address causes.
    // The page's call resolves on the user-interface thread when the opener ends.
    platform::process::opener_queue().push([&app, url = std::move(url), done = std::move(done)]() mutable {
      auto r = ti::external_url::open_external_url(url);
      app.post([done = std::move(done), r = std::move(r)] { done(command_result(r)); });
    });
  };
  parts.commands.print_restaurant_kitchen_ticket = [](shell::App& app, const RestaurantKitchenTicketPrintPayload& p,
                                                      const shell::CommandDone& done) {
    // Printed on the ticket queue, so the wait for the print system never
    // holds the event loop; the call resolves on the user-interface thread.
    ti::kitchen_ticket::print_kitchen_ticket_async(
        p, [&app, done](shell::Result<void> r) { app.post([done, r = std::move(r)] { done(command_result(r)); }); });
  };

#ifdef _WIN32
  // The Windows main window restores and saves its placement itself, with
  // the system's own placement calls (src/shell/win32/window.cpp).
  parts.restore_window_state = [](shell::App&, shell::Window&) {};
  parts.attach_window_state_listener = [](shell::App&, shell::Window&) {};
#else
  namespace ws = window_state;
  parts.restore_window_state = [](shell::App&, shell::Window& w) {
    ws::restore(placement(w), ws::default_file_path());
  };
  parts.attach_window_state_listener = [](shell::App&, shell::Window& w) {
    w.on_event(
        [&w](const shell::WindowEvent& e) { ws::on_window_event(placement(w), e.kind, ws::default_file_path()); });
  };
#endif

  parts.loopback_server = [](shell::App& app) {
    if (auto server = ti::loopback_server::Server::listen(ti::shell_host(app))) server->run();
  };
  parts.deep_link_handler = [](shell::App& app, std::string_view url) {
    ti::deep_links::handle_deep_link(ti::shell_host(app), url);
  };
  parts.menu_bar = [] { return ti::menus::menu_bar(); };
  parts.tray = build_tray;
  return parts;
}

}  // namespace tallyvine::lib
