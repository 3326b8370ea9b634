#include "tallyvine/integrations/shell_host.hpp"

#include <optional>
#include <string>

namespace tallyvine::integrations {
namespace {

// Every window operation looks the main window up again, so a closed window is
// simply absent.
class ShellHost final : public Host {
 public:
  explicit ShellHost(shell::App& app) : app_(app) {}

  void emit_event(std::string_view name, const shell::Json& payload) override { app_.emit(name, payload); }
  void emit_event_to(std::string_view target, std::string_view name, const shell::Json& payload) override {
    app_.emit_to(target, name, payload);
  }
  bool has_main_window() override { return main() != nullptr; }
  bool eval_in_main_window(std::string_view script) override {
    return with_main([&](shell::Window& w) { w.evaluate_script(script); });
  }
  bool load_in_main_window(std::string_view url) override {
    return with_main([&](shell::Window& w) { w.load_url(url); });
  }
  bool show_main_window() override {
    return with_main([](shell::Window& w) { w.show(); });
  }
  bool focus_main_window() override {
    return with_main([](shell::Window& w) { w.focus(); });
  }
  bool hide_main_window() override {
    return with_main([](shell::Window& w) { w.hide(); });
  }
  std::optional<bool> main_window_visible() override {
    auto* w = main();
    return w ? std::optional(w->is_visible()) : std::nullopt;
  }
  std::optional<std::string> main_window_url() override {
    auto* w = main();
    return w ? std::optional(w->committed_url()) : std::nullopt;
  }
  std::string front_end_origin() override { return std::string(app_.front_end_origin()); }
  std::string hosted_origin() override { return std::string(app_.context().config.hosted_origin); }
  std::optional<bool> main_window_minimized() override {
    auto* w = main();
    return w ? std::optional(w->is_minimized()) : std::nullopt;
  }
  bool claim_sign_in(shell::SignInReturn via, std::string_view state) override {
    return app_.deep_links().claim_sign_in(via, state);
  }
  void post(std::function<void()> task) override { app_.post(std::move(task)); }
  void exit(int code) override { app_.exit(code); }

 private:
  shell::Window* main() { return app_.window(main_window_label); }
  template <class F>
  bool with_main(F&& f) {
    auto* w = main();
    if (!w) return false;
    f(*w);
    return true;
  }
  shell::App& app_;
};

}  // namespace

Host& shell_host(shell::App& app) {
  static auto* host = new ShellHost(app);
  return *host;
}

}  // namespace tallyvine::integrations
