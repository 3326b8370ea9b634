#pragma once
// The running application, as integrations see it. A cheap handle: hold a
// reference, never a copy. Everything but post() runs on the UI thread.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <tallyvine/shell/config.hpp>
#include <tallyvine/shell/json.hpp>
#include <tallyvine/shell/menu.hpp>
#include <tallyvine/shell/result.hpp>
#include <tallyvine/shell/sign_in.hpp>
#include <tallyvine/shell/window.hpp>

namespace tallyvine::shell {

// A shell event as a native listener receives it.
struct Event {
  std::string name;
  Json payload;
  std::string source;  // label of the window whose page emitted it; empty for native emitters
};
using EventListener = std::function<void(const Event&)>;

// The deep-link facility: the URLs with a configured scheme that the process
// was started with, those that later launches hand over, and the per-user
// registration of the schemes.
class DeepLinks {
 public:
  virtual ~DeepLinks() = default;
  virtual std::vector<std::string> current() const = 0;
  virtual ListenerId on_open_urls(std::function<void(const std::vector<std::string>&)> listener) = 0;
  virtual Result<void> register_schemes() = 0;
  // The sign-in return that the window waits for (see sign_in.hpp): a return
  // is acted on only when claim_sign_in() takes its state.
  virtual bool claim_sign_in(SignInReturn via, std::string_view state) = 0;
  virtual bool sign_in_pending() const = 0;
};

class App {
 public:
  virtual ~App() = default;

  // Runs `fn` on the UI thread. Safe from any thread, including before the
  // loop runs and after it ended (then `fn` is dropped).
  virtual void post(std::function<void()> fn) = 0;

  // The window with this label, or null.
  virtual Window* window(std::string_view label) = 0;

  // Shell event bus. emit() reaches native listeners and every page listener;
  // emit_to() reaches the native listeners and the page listeners of the window
  // `target` only. listen() registers a native listener for one event name.
  virtual void emit(std::string_view event, const Json& payload) = 0;
  virtual void emit_to(std::string_view target, std::string_view event, const Json& payload) = 0;
  virtual ListenerId listen(std::string_view event, EventListener listener) = 0;
  virtual void unlisten(ListenerId id) = 0;

  // Installs the menu bar on every window. Accelerators work while the webview
  // has the keyboard focus. Custom entries call the global menu listener.
  virtual Result<void> set_menu(const MenuBar& menu) = 0;
  // Calls the global menu listener as if the entry `id` had been chosen (the
  // tray routes its choices through here).
  virtual void menu_activated(std::string_view id) = 0;

  virtual DeepLinks& deep_links() = 0;
  virtual const Context& context() const = 0;
  // The origin the front-end pages come from: the local app origin, or the
  // development server's in development mode.
  virtual std::string_view front_end_origin() const = 0;

  // Ends the event loop; the process exits with `code`.
  virtual void exit(int code) = 0;
  // Ends the event loop and starts the executable again with the same
  // arguments once this instance has released the single-instance channel.
  virtual void restart() = 0;
};

}  // namespace tallyvine::shell
