#pragma once
// What the native integrations need from the application shell, and nothing
// more. The shell implements it with a thin adapter over its App and the main
// window; the tests implement it with a recording fake. Keeping the seam this
// small lets every integration be built and tested without a display. What
// crosses it is the shell's own vocabulary: event payloads are the shell's JSON
// value.
//
// Threading: every member except post() is called on the user-interface thread
// only. post() may be called from any thread (the loopback server thread uses it)
// and must be safe to call for the whole life of the process.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <tallyvine/shell/json.hpp>
#include <tallyvine/shell/sign_in.hpp>

namespace tallyvine::integrations {

// The label of the application's only window.
inline constexpr std::string_view main_window_label = "main";

class Host {
 public:
  virtual ~Host() = default;

  // Emits a shell event to every listener: the pages of all windows and the
  // native listeners. Errors are the shell's to swallow.
  virtual void emit_event(std::string_view name, const shell::Json& payload) = 0;
  // Emits a shell event to the listeners of one target (a window label) only.
  virtual void emit_event_to(std::string_view target, std::string_view name, const shell::Json& payload) = 0;

  // Whether the window labelled "main" exists right now. The integrations look
  // it up each time they need it and never keep a handle.
  virtual bool has_main_window() = 0;
  // Starts evaluating `script` in the main window's webview and returns without
  // waiting for a result. False when there is no main window or the request
  // could not be issued.
  virtual bool eval_in_main_window(std::string_view script) = 0;
  // Starts loading the absolute address `url` in the main window's webview, as
  // the engine's own navigation (no script of the page shown is involved).
  // False when there is no main window.
  virtual bool load_in_main_window(std::string_view url) = 0;
  // Window operations on the main window; each returns false when there is no
  // main window or the platform reported an error.
  virtual bool show_main_window() = 0;
  virtual bool focus_main_window() = 0;
  virtual bool hide_main_window() = 0;
  // nullopt when there is no main window or the query failed.
  virtual std::optional<bool> main_window_visible() = 0;
  // The address of the document the main window shows (the last one that
  // committed, not one still loading); nullopt when there is no main window.
  virtual std::optional<std::string> main_window_url() = 0;
  // The two origins whose pages take a sign-in return where they are: the
  // origin the front-end is served from, and the hosted web origin (empty when
  // none is configured).
  virtual std::string front_end_origin() = 0;
  virtual std::string hosted_origin() = 0;
  virtual std::optional<bool> main_window_minimized() = 0;

  // Whether `state` is the state of the sign-in this app started, coming back
  // the way it was started; a match uses it up, so a return is acted on once.
  virtual bool claim_sign_in(shell::SignInReturn via, std::string_view state) = 0;

  // Runs `task` on the user-interface thread, soon, in posting order.
  virtual void post(std::function<void()> task) = 0;

  // Asks the event loop for an orderly exit with `code`. If the request cannot
  // be delivered, the shell runs its exit clean-up on the calling thread and
  // ends the process with the same code.
  virtual void exit(int code) = 0;
};

}  // namespace tallyvine::integrations
