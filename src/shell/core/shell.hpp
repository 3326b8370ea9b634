#pragma once
// The backend-neutral part of the running application: the installed parts,
// the event bus, the deep-link state, the admission of page calls and their
// dispatch to commands and to the operation table. A backend derives from
// Shell and implements the pure virtual functions below and those of App that
// Shell leaves open (post, window, set_menu, exit, restart). See
// src/shell/README.md. No toolkit header here.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tallyvine/shell/app.hpp>
#include <tallyvine/shell/builder.hpp>
#include <tallyvine/shell/navigation.hpp>
#include <tallyvine/shell/permissions.hpp>

namespace tallyvine::updater {
class Updater;
}

namespace tallyvine::shell::core {

// What the builder collected.
struct Parts {
  std::string key;  // this process's invoke key
  std::vector<Facility> facilities;
  std::vector<Command> commands;
  MenuListener menu_listener;
  SetupFn setup;
};

// Made by the backend once the builder has checked the parts: registers the
// single instance and, in the first instance, binds the local origin.
Result<std::unique_ptr<Application>> make_application(Parts parts, Context context, LaunchOptions options);

struct Monitor {
  std::optional<std::string> name;  // the model, when the system knows it
  Position position;
  Size size;
  Position work_position;
  Size work_size;
  int scale_factor = 1;
};

// Window properties that the Window interface does not carry.
struct WindowTraits {
  bool closable = true;
  bool decorated = true;
  bool enabled = true;
  bool fullscreen = false;
  bool resizable = true;
};

enum class MessageKind { info, warning, error };
struct MessageDialog {
  MessageKind kind = MessageKind::info;
  std::string title;
  std::string message;
};

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
};
struct FileDialog {
  bool save = false;
  bool directory = false;
  bool multiple = false;
  std::string title;
  std::vector<FileFilter> filters;
  std::optional<std::string> default_path;
};
// The chosen paths; nullopt when the dialog was cancelled.
using FileDialogDone = std::function<void(std::optional<std::vector<std::string>>)>;

// An HTTP request the fetch facility has checked: the URL is in the fetch
// allow-list, the method is a known one, and no header carries a line break.
struct HttpRequest {
  const ScopedUrl& url;
  std::string method;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
  std::size_t max_body_bytes;  // a longer response body fails the call
};

struct Notification {
  std::string title;
  std::optional<std::string> body;
  std::optional<std::string> tag;  // replaces an earlier notification with the same tag
};

// A page call as the backend took it from the engine: the engine names the
// window; the rest is what the page's bridge sent. The origin and the
// arguments are read only once the call has been admitted that far, so nothing
// of a call with the wrong key is looked at, and a refused call is never copied.
struct PageMessage {
  bool is_object = false;
  std::string name;
  std::optional<std::string> key;
  std::function<std::optional<std::string>()> origin;
  std::function<std::optional<std::string>()> args;
};

// The page's reply to a call, as JSON text: {"ok":true,"value":…} or
// {"ok":false,"error":"…"}.
std::string reply_text(const CommandResult& result);

class Shell : public App, public DeepLinks {
 public:
  Shell(Parts parts, Context context, LaunchOptions options);
  ~Shell() override;

  // App, the backend-neutral part.
  void emit(std::string_view event, const Json& payload) override;
  void emit_to(std::string_view target, std::string_view event, const Json& payload) override;
  ListenerId listen(std::string_view event, EventListener listener) override;
  void unlisten(ListenerId id) override;
  void menu_activated(std::string_view id) override;
  DeepLinks& deep_links() override { return *this; }
  const Context& context() const override { return context_; }
  std::string_view front_end_origin() const override { return front_end_origin_; }

  // DeepLinks
  std::vector<std::string> current() const override { return start_urls_; }
  ListenerId on_open_urls(std::function<void(const std::vector<std::string>&)> listener) override;
  // register_schemes() is the backend's: the per-user registration is the
  // platform's own.
  bool claim_sign_in(SignInReturn via, std::string_view state) override { return sign_in_.claim(via, state); }
  bool sign_in_pending() const override { return sign_in_.pending(); }
  // A local page starts a sign-in that leaves the window; its return address
  // carries the state this gives.
  std::string begin_sign_in(SignInReturn via) { return sign_in_.begin(via); }

  ListenerId next_id() { return ++last_id_; }
  const Parts& parts() const { return parts_; }
  const std::string& invoke_key() const { return parts_.key; }
  const LaunchOptions& options() const { return options_; }
  // The program's file as it was at start-up: restart runs what is installed
  // there now, and the updater replaces it.
  const std::filesystem::path& executable() const { return executable_; }

  // The origins whose top frames get the page scripts: the front-end's, and
  // the hosted web origin when there is one.
  std::vector<std::string> trusted_origins() const;
  // The scripts for every page of those origins, in order: the page's API,
  // then each facility's own in facility order. The isolated bridge is apart,
  // as it runs in a script world of its own.
  std::vector<std::string> page_scripts() const;
  std::string bridge_script() const;
  // The longest argument text of any page call; a channel that must cap
  // messages before they are read takes this plus its envelope, so the core
  // still answers every call within it with its own refusal.
  static std::size_t largest_call_bytes();
  // The origins that the main window's top-level document may show, from the
  // configuration.
  NavigationOrigins navigation_origins() const;

  // Delivers `event` to the native listeners and to the page listeners of
  // every window, or of `only_window` when it is not empty.
  void deliver(const Event& event, std::string_view only_window);
  // Page listeners belong to the document that registered them.
  void add_page_listener(const Window& window, ListenerId id, std::string event);
  void remove_page_listener(const Window& window, ListenerId id);
  // A new document committed in `window`: the old one's listeners are gone.
  void page_committed(const Window& window);

  // A call from a page of `window`; `reply` is always called exactly once,
  // perhaps much later. `shown_url` is the address the engine says the
  // window shows.
  void receive(Window& window, std::string_view shown_url, const PageMessage& message, CommandDone reply);

  // A later launch handed its arguments over: the deep-link listeners hear of a
  // start URL first, then the single-instance callback gets every argument.
  void second_launch(const SecondLaunch& launch);
  // Runs the setup sequence; a failure ends the process.
  void run_setup();

  // What a backend implements for the facilities.
  virtual std::vector<Window*> all_windows() = 0;
  // Whether the window still has its native window (false once it closed).
  virtual bool is_open(const Window& window) const = 0;
  virtual WindowTraits traits(Window& window) = 0;
  virtual bool prefers_dark_theme() = 0;
  // Monitors of the display `window` is on.
  virtual std::vector<Monitor> monitors(Window& window) = 0;
  virtual std::optional<Monitor> primary_monitor(Window& window) = 0;
  virtual std::optional<Monitor> current_monitor(Window& window) = 0;
  virtual std::optional<Monitor> monitor_at(Window& window, Position point) = 0;
  virtual Position cursor_position(Window& window) = 0;
  // The web engine's version, "major.minor.micro".
  virtual std::string engine_version() const = 0;
  // Native dialogs, modal to `window`, without blocking the loop.
  virtual void message_dialog(Window& window, MessageDialog dialog, std::function<void()> done) = 0;
  virtual void file_dialog(Window& window, FileDialog dialog, FileDialogDone done) = 0;
  // Sends the request without following redirects; answers with
  // {status, statusText, headers: [[name, value]...], body}, the body as text.
  virtual void fetch(const HttpRequest& request, CommandDone done) = 0;
  virtual void notify(const Notification& notification) = 0;
  // The updater facility, made on first use.
  virtual updater::Updater& updater() = 0;

 protected:
  // The start-URL rule of the deep-link facility applied to a launch's arguments.
  std::optional<std::string> start_url(const std::vector<std::string>& argv) const;

 private:
  void dispatch(std::string_view name, std::string_view origin, Window& window, const Json& args, CommandDone done);

  Parts parts_;
  Context context_;
  LaunchOptions options_;
  std::filesystem::path executable_;
  std::string front_end_origin_;
  PendingSignIn sign_in_;
  std::vector<std::string> start_urls_;
  std::map<ListenerId, std::pair<std::string, EventListener>> listeners_;
  std::map<ListenerId, std::function<void(const std::vector<std::string>&)>> url_listeners_;
  // Per window label: the page listeners, and the page calls of the document
  // shown that are not yet answered. The budget belongs to the document: a new
  // one starts with it whole, and the answers of an earlier one's calls no
  // longer count against it.
  struct CallBudget {
    std::uint64_t document = 0;
    int in_flight = 0;
  };
  std::map<std::string, std::map<ListenerId, std::string>, std::less<>> page_listeners_;
  std::map<std::string, CallBudget, std::less<>> calls_;
  ListenerId last_id_ = 0;
};

}  // namespace tallyvine::shell::core
