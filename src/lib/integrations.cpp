// The one place where the pieces of other modules join start-up and setup: the
// integrations see the shell through a small Host, placement persistence sees the
// main window through a StateWindow, and the tray is built from the menu data.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <tallyvine/bundle/bundle.hpp>
#include <tallyvine/integrations/deep_links.hpp>
#include <tallyvine/integrations/external_url.hpp>
#include <tallyvine/integrations/host.hpp>
#include <tallyvine/integrations/kitchen_ticket.hpp>
#include <tallyvine/integrations/loopback_server.hpp>
#include <tallyvine/integrations/menus.hpp>
#include <tallyvine/lib/setup.hpp>
#include <tallyvine/shell/tray.hpp>
#include <tallyvine/window_state/window_state.hpp>

namespace tallyvine::lib {

namespace {

namespace ti = integrations;
namespace ws = window_state;

// The integrations' view of the running application. Every window operation
// looks the main window up again, so a closed window is simply absent.
class ShellHost final : public ti::Host {
 public:
  explicit ShellHost(shell::App& app) : app_(app) {}

  void emit_event(std::string_view name, std::string_view payload_json) override {
    app_.emit(name, shell::parse_json(payload_json).value_or(shell::Json()));
  }
  void emit_event_to(std::string_view target, std::string_view name, std::string_view payload_json) override {
    app_.emit_to(target, name, shell::parse_json(payload_json).value_or(shell::Json()));
  }
  bool has_main_window() override { return main() != nullptr; }
  bool eval_in_main_window(std::string_view script) override {
    return with_main([&](shell::Window& w) { w.evaluate_script(script); });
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
    return w ? std::optional(w->url()) : std::nullopt;
  }
  std::string front_end_origin() override { return std::string(app_.front_end_origin()); }
  std::string hosted_origin() override { return std::string(app_.context().config.hosted_origin); }
  std::optional<bool> main_window_minimized() override {
    auto* w = main();
    return w ? std::optional(w->is_minimized()) : std::nullopt;
  }
  void post(std::function<void()> task) override { app_.post(std::move(task)); }
  void exit(int code) override { app_.exit(code); }

 private:
  shell::Window* main() { return app_.window(ti::main_window_label); }
  template <class F>
  bool with_main(F&& f) {
    auto* w = main();
    if (!w) return false;
    f(*w);
    return true;
  }
  shell::App& app_;
};

// There is one application per process, and the loopback thread may post to it
// until the process ends, so the host lives as long as the process.
ti::Host& host_for(shell::App& app) {
  static ShellHost* host = new ShellHost(app);
  return *host;
}

// The stored placement is in physical pixels; the shell's window speaks logical
// pixels, so sizes and positions are scaled on the way in and out.
class PlacementWindow final : public ws::StateWindow {
 public:
  explicit PlacementWindow(shell::Window& w) : w_(w) {}

  bool set_inner_size(ws::Size s) override {
    return w_.set_inner_size({logical(s.width), logical(s.height)}).has_value();
  }
  bool set_outer_position(ws::Position p) override {
    // The shell positions windows by their inner area; the frame's offset turns
    // the stored outer position into that.
    const auto inner = w_.inner_position(), outer = w_.outer_position();
    return w_.set_inner_position({logical(p.x) + inner.x - outer.x, logical(p.y) + inner.y - outer.y}).has_value();
  }
  bool maximize() override {
    w_.maximize();
    return true;
  }
  std::optional<ws::Size> inner_size() override {
    const auto s = w_.inner_size();
    if (s.width <= 0 || s.height <= 0) return std::nullopt;
    return ws::Size{static_cast<std::uint32_t>(physical(s.width)), static_cast<std::uint32_t>(physical(s.height))};
  }
  std::optional<ws::Position> outer_position() override {
    const auto p = w_.outer_position();
    return ws::Position{physical(p.x), physical(p.y)};
  }
  std::optional<bool> is_maximized() override { return w_.is_maximized(); }

 private:
  double scale() const {
    const double s = w_.scale_factor();
    return s > 0 ? s : 1.0;
  }
  int logical(std::int64_t v) const { return static_cast<int>(static_cast<double>(v) / scale()); }
  std::int32_t physical(int v) const { return static_cast<std::int32_t>(static_cast<double>(v) * scale()); }
  shell::Window& w_;
};

shell::MenuItem menu_item(const ti::menus::Item& item) {
  using Kind = ti::menus::Item::Kind;
  if (item.kind == Kind::entry) {
    return {shell::MenuEntry{std::string(item.entry->id), std::string(item.entry->caption),
                             std::string(item.entry->accelerator)}};
  }
  if (item.kind == Kind::separator) return {shell::MenuRoleEntry{shell::MenuRole::separator}};
  static constexpr std::pair<ti::menus::Role, shell::MenuRole> roles[] = {
      {ti::menus::Role::about, shell::MenuRole::about},
      {ti::menus::Role::services, shell::MenuRole::services},
      {ti::menus::Role::hide, shell::MenuRole::hide},
      {ti::menus::Role::hide_others, shell::MenuRole::hide_others},
      {ti::menus::Role::show_all, shell::MenuRole::show_all},
      {ti::menus::Role::minimize, shell::MenuRole::minimize},
      {ti::menus::Role::maximize, shell::MenuRole::maximize},
      {ti::menus::Role::close_window, shell::MenuRole::close_window},
  };
  for (auto [from, to] : roles) {
    if (from == item.role) return {shell::MenuRoleEntry{to}};
  }
  return {shell::MenuRoleEntry{shell::MenuRole::separator}};
}

shell::MenuBar menu_bar() {
  shell::MenuBar bar;
  for (const auto& sub : ti::menus::menu_bar()) {
    shell::Submenu out{std::string(sub.caption), {}};
    for (const auto& item : sub.items) out.items.push_back(menu_item(item));
    bar.submenus.push_back(std::move(out));
  }
  return bar;
}

// The default window icon as raw pixels, the tray's fallback when the embedded
// PNG cannot be decoded.
struct RawIcon {
  std::vector<std::uint8_t> rgba;
  int width = 0, height = 0;
};
RawIcon decode_default_icon(std::span<const std::byte> png) {
  RawIcon icon;
  // Adopts the new loader's reference.
  std::unique_ptr<GdkPixbufLoader, void (*)(gpointer)> owned(gdk_pixbuf_loader_new(), g_object_unref);
  GdkPixbufLoader* loader = owned.get();
  bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr);
  ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
  GdkPixbuf* pb = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (pb && gdk_pixbuf_get_has_alpha(pb) && gdk_pixbuf_get_bits_per_sample(pb) == 8) {
    icon.width = gdk_pixbuf_get_width(pb);
    icon.height = gdk_pixbuf_get_height(pb);
    const int stride = gdk_pixbuf_get_rowstride(pb);
    const guchar* px = gdk_pixbuf_read_pixels(pb);
    for (int y = 0; y < icon.height; ++y) {
      icon.rgba.insert(icon.rgba.end(), px + y * stride, px + y * stride + icon.width * 4);
    }
  }
  return icon;
}

shell::Result<void> build_tray(shell::App& app) {
  ti::Host& host = host_for(app);
  std::string png;
  if (const auto* asset = bundle::find(*app.context().bundle, "/tallyvine-icon.png")) bundle::decompress(*asset, png);
  static const RawIcon fallback = decode_default_icon(app.context().default_icon_png);

  shell::TrayOptions options;
  options.icon_png = std::span(reinterpret_cast<const std::uint8_t*>(png.data()), png.size());
  options.fallback_icon = {fallback.rgba, fallback.width, fallback.height};
  for (const auto& e : ti::menus::tray_entries()) options.menu.push_back({std::string(e.id), std::string(e.caption)});
  options.on_activate = [&host] { ti::menus::toggle_main_window(host); };
  options.on_menu_item = [&app](std::string_view id) { app.menu_activated(id); };
  auto tray = shell::Tray::create(std::move(options));
  if (!tray) return std::unexpected(tray.error());
  // The icon lives as long as the process and goes with it; it is never torn
  // down on its own.
  new shell::Tray(std::move(*tray));
  return {};
}

// Placement persistence keeps its window adapter for the life of the process;
// the listener outlives setup.
PlacementWindow& placement(shell::Window& w) {
  static PlacementWindow* adapter = new PlacementWindow(w);
  return *adapter;
}

// One worker thread that runs queued jobs in order of arrival. It lives as
// long as the process, like the application it posts results to.
class SerialQueue {
 public:
  void push(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
      if (!started_) {
        started_ = true;
        std::thread([this] { work(); }).detach();
      }
    }
    ready_.notify_one();
  }

 private:
  void work() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !jobs_.empty(); });
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  bool started_ = false;
};

SerialQueue& opener_queue() {
  static SerialQueue* queue = new SerialQueue();
  return *queue;
}

}  // namespace

Integrations integrations() {
  Integrations parts;

  parts.second_instance = [](shell::App& app, const shell::SecondLaunch& launch) {
    ti::deep_links::handle_launch_arguments(host_for(app), launch.argv);
  };
  parts.menu_listener = [](shell::App& app, std::string_view id) {
    ti::Host& host = host_for(app);
    ti::menus::handle_menu_bar_entry(host, id);
    ti::menus::handle_tray_entry(host, id);
  };

  parts.commands.open_external_url = [](shell::App& app, std::string url, shell::CommandDone done) {
    // The wait for xdg-open happens on the opener's own thread: a tallyvine://
    // address makes xdg-open start this program again, and that second launch
    // is handed to this copy's event loop, which must keep running for it (and
    // for xdg-open) to finish. Calls still run one after another, and the
    // page's call resolves on the user-interface thread when the opener ends.
    opener_queue().push([&app, url = std::move(url), done = std::move(done)]() mutable {
      auto r = ti::external_url::open_external_url(url);
      app.post([done = std::move(done), r = std::move(r)] {
        done(r ? shell::CommandResult(shell::Json()) : std::unexpected(r.error()));
      });
    });
  };
  parts.commands.print_restaurant_kitchen_ticket = [](shell::App&, RestaurantKitchenTicketPrintPayload p,
                                                      shell::CommandDone done) {
    auto r = ti::kitchen_ticket::print_kitchen_ticket(p);
    done(r ? shell::CommandResult(shell::Json()) : std::unexpected(r.error()));
  };

  parts.restore_window_state = [](shell::App&, shell::Window& w) {
    ws::restore(placement(w), ws::default_file_path());
  };
  parts.attach_window_state_listener = [](shell::App&, shell::Window& w) {
    w.on_event([&w](const shell::WindowEvent& e) {
      using K = shell::WindowEvent::Kind;
      const auto kind = e.kind == K::resized ? ws::WindowEvent::resized
                        : e.kind == K::moved ? ws::WindowEvent::moved
                                             : ws::WindowEvent::close_requested;
      ws::on_window_event(placement(w), kind, ws::default_file_path());
    });
  };

  parts.loopback_server = [](shell::App& app) {
    if (auto server = ti::loopback_server::Server::listen(host_for(app))) server->run();
  };
  parts.deep_link_handler = [](shell::App& app, std::string_view url) {
    ti::deep_links::handle_deep_link(host_for(app), url);
  };
  parts.menu_bar = []() -> shell::Result<shell::MenuBar> { return menu_bar(); };
  parts.tray = build_tray;
  return parts;
}

}  // namespace tallyvine::lib
