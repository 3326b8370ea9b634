#pragma once
// The start-up and setup sequences of the application.
#include <functional>
#include <string_view>

#include <tallyvine/lib/commands.hpp>
#include <tallyvine/lib/development_switches.hpp>
#include <tallyvine/lib/run.hpp>
#include <tallyvine/shell/app.hpp>
#include <tallyvine/shell/builder.hpp>
#include <tallyvine/shell/menu.hpp>

namespace tallyvine::lib {

// The pieces that other modules contribute to start-up and setup, every one of
// them set by integrations() in integrations.cpp.
struct Integrations {
  shell::SecondInstanceFn second_instance;  // facility 1, on every later launch
  shell::MenuListener menu_listener;        // menu bar and tray choices
  AppCommandHandlers commands;

  // Setup step 2: restore the persisted placement; failures are ignored inside.
  std::function<void(shell::App&, shell::Window&)> restore_window_state;
  // Setup step 3: the listener that saves the placement.
  std::function<void(shell::App&, shell::Window&)> attach_window_state_listener;
  // Setup step 5: the loopback sign-in server, run on its own detached thread.
  std::function<void(shell::App&)> loopback_server;
  // Setup step 6: every deep-link URL, from launches and from start-up.
  std::function<void(shell::App&, std::string_view url)> deep_link_handler;
  // Setup step 7: the menu bar, installed as the application menu.
  std::function<shell::MenuBar()> menu_bar;
  // Setup step 8: the tray icon with its menu and handlers.
  std::function<shell::Result<void>(shell::App&)> tray;
};

// The pieces of this program.
Integrations integrations();

// The setup sequence; runs once on the UI thread when the loop is ready.
// Fatal steps end the process themselves; errors of steps 6b, 6c, 7 and 8 are
// returned.
shell::Result<void> setup(shell::App& app, const Integrations& parts);

}  // namespace tallyvine::lib
