#pragma once
// A Host for tests: it records every request in one ordered log, answers window
// queries from fields the test sets, and queues posted tasks until the test
// (playing the user-interface thread) runs them. post() may be called from any
// thread; everything else from the test's thread.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tallyvine/integrations/host.hpp"

namespace tallyvine::integrations::testing {

class FakeHost : public Host {
 public:
  std::vector<std::string> log;
  bool main_window = true;
  std::optional<bool> visible{true};
  std::optional<bool> minimized{false};
  bool fail_window_ops = false;                       // show, focus, hide and eval report errors
  std::string url = "http://127.0.0.1:17600/login/";  // what the main window shows
  // The state of the sign-in the test started, and the way it comes back.
  std::optional<std::string> pending_state;
  shell::SignInReturn pending_via = shell::SignInReturn::url_scheme;

  // Payloads are logged as their compact JSON text.
  void emit_event(std::string_view name, const shell::Json& payload) override {
    log.push_back("emit " + std::string(name) + " " + shell::dump(payload));
  }
  void emit_event_to(std::string_view target, std::string_view name, const shell::Json& payload) override {
    log.push_back("emit_to " + std::string(target) + " " + std::string(name) + " " + shell::dump(payload));
  }
  bool has_main_window() override { return main_window; }
  bool eval_in_main_window(std::string_view script) override {
    if (!main_window) return false;
    log.push_back("eval " + std::string(script));
    return !fail_window_ops;
  }
  bool load_in_main_window(std::string_view target) override {
    if (!main_window) return false;
    log.push_back("load " + std::string(target));
    return !fail_window_ops;
  }
  bool show_main_window() override { return window_op("show", true); }
  bool focus_main_window() override { return window_op("focus", std::nullopt); }
  bool hide_main_window() override { return window_op("hide", false); }
  std::optional<bool> main_window_visible() override { return main_window ? visible : std::nullopt; }
  std::optional<bool> main_window_minimized() override { return main_window ? minimized : std::nullopt; }
  std::optional<std::string> main_window_url() override { return main_window ? std::optional(url) : std::nullopt; }
  std::string front_end_origin() override { return "http://127.0.0.1:17600"; }
  std::string hosted_origin() override { return "https://app.tallyvine.com"; }

  bool claim_sign_in(shell::SignInReturn via, std::string_view state) override {
    if (!pending_state || via != pending_via || state != *pending_state) return false;
    pending_state.reset();
    return true;
  }

  void post(std::function<void()> task) override {
    {
      std::lock_guard lock(mutex_);
      posted_.push_back(std::move(task));
    }
    cv_.notify_all();
  }
  void exit(int code) override { log.push_back("exit " + std::to_string(code)); }

  // Runs every task posted so far, in order; returns how many ran.
  int run_posted() {
    std::deque<std::function<void()>> tasks;
    {
      std::lock_guard lock(mutex_);
      tasks.swap(posted_);
    }
    for (auto& t : tasks) t();
    return static_cast<int>(tasks.size());
  }
  // Waits until at least one task is queued; false on time-out.
  bool wait_for_post(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, timeout, [&] { return !posted_.empty(); });
  }

 private:
  bool window_op(const char* what, std::optional<bool> new_visibility) {
    if (!main_window) return false;
    log.emplace_back(what);
    if (fail_window_ops) return false;
    if (new_visibility) {
      visible = *new_visibility;
      if (!*new_visibility) minimized = false;
    }
    return true;
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> posted_;
};

}  // namespace tallyvine::integrations::testing
