// The window facility: queries about a window and the maximize toggle. Each
// acts on the caller's own window unless `label` names another.
#include "../core/call.hpp"

namespace tallyvine::shell::facilities {

namespace {

Json size_json(Size s) {
  Json j = Json::object();
  j["width"] = s.width;
  j["height"] = s.height;
  return j;
}

Json position_json(Position p) {
  Json j = Json::object();
  j["x"] = p.x;
  j["y"] = p.y;
  return j;
}

Json monitor_json(const std::optional<core::Monitor>& m) {
  if (!m) return {};
  Json j = Json::object();
  j["name"] = m->name ? Json(*m->name) : Json();
  j["position"] = position_json(m->position);
  j["size"] = size_json(m->size);
  Json work = Json::object();
  work["position"] = position_json(m->work_position);
  work["size"] = size_json(m->work_size);
  j["workArea"] = std::move(work);
  j["scaleFactor"] = m->scale_factor;
  return j;
}

// The window the call is about, or null after failing the call.
Window* target(OperationCall& call) {
  Window* w = &call.window;
  if (auto label = string_at(call.args, "label")) w = call.shell.window(*label);
  if (!w || !call.shell.is_open(*w)) {
    call.error("no such window");
    return nullptr;
  }
  return w;
}

template <class F>
void query(OperationCall& call, F&& answer) {
  if (Window* w = target(call)) call.ok(answer(*w));
}

}  // namespace

template <WindowFlag F>
void window_flag(OperationCall& call) {
  query(call, [&](Window& w) {
    switch (F) {
      case WindowFlag::always_on_top: return false;
      case WindowFlag::closable: return call.shell.traits(w).closable;
      case WindowFlag::decorated: return call.shell.traits(w).decorated;
      case WindowFlag::enabled: return call.shell.traits(w).enabled;
      case WindowFlag::focused: return w.is_focused();
      case WindowFlag::fullscreen: return call.shell.traits(w).fullscreen;
      case WindowFlag::maximizable: return call.shell.traits(w).resizable;
      case WindowFlag::maximized: return w.is_maximized();
      case WindowFlag::minimizable: return true;
      case WindowFlag::minimized: return w.is_minimized();
      case WindowFlag::resizable: return call.shell.traits(w).resizable;
      case WindowFlag::visible: return w.is_visible();
    }
    return false;
  });
}

template void window_flag<WindowFlag::always_on_top>(OperationCall&);
template void window_flag<WindowFlag::closable>(OperationCall&);
template void window_flag<WindowFlag::decorated>(OperationCall&);
template void window_flag<WindowFlag::enabled>(OperationCall&);
template void window_flag<WindowFlag::focused>(OperationCall&);
template void window_flag<WindowFlag::fullscreen>(OperationCall&);
template void window_flag<WindowFlag::maximizable>(OperationCall&);
template void window_flag<WindowFlag::maximized>(OperationCall&);
template void window_flag<WindowFlag::minimizable>(OperationCall&);
template void window_flag<WindowFlag::minimized>(OperationCall&);
template void window_flag<WindowFlag::resizable>(OperationCall&);
template void window_flag<WindowFlag::visible>(OperationCall&);

void window_inner_size(OperationCall& call) {
  query(call, [](Window& w) { return size_json(w.inner_size()); });
}
void window_outer_size(OperationCall& call) {
  query(call, [](Window& w) { return size_json(w.outer_size()); });
}
void window_inner_position(OperationCall& call) {
  query(call, [](Window& w) { return position_json(w.inner_position()); });
}
void window_outer_position(OperationCall& call) {
  query(call, [](Window& w) { return position_json(w.outer_position()); });
}
void window_scale_factor(OperationCall& call) {
  query(call, [](Window& w) { return Json(w.scale_factor()); });
}
void window_title(OperationCall& call) {
  query(call, [](Window& w) { return Json(w.title()); });
}
void window_theme(OperationCall& call) {
  query(call, [&](Window&) { return Json(call.shell.prefers_dark_theme() ? "dark" : "light"); });
}

void window_toggle_maximize(OperationCall& call) {
  query(call, [](Window& w) {
    if (w.is_maximized()) w.unmaximize();
    else w.maximize();
    return Json();
  });
}

void window_get_all_windows(OperationCall& call) {
  query(call, [&](Window&) {
    Json::array_t labels;
    for (Window* win : call.shell.all_windows()) labels.emplace_back(win->label());
    return Json(std::move(labels));
  });
}

void window_available_monitors(OperationCall& call) {
  query(call, [&](Window& w) {
    Json::array_t list;
    for (const auto& m : call.shell.monitors(w)) list.push_back(monitor_json(m));
    return Json(std::move(list));
  });
}

void window_primary_monitor(OperationCall& call) {
  query(call, [&](Window& w) { return monitor_json(call.shell.primary_monitor(w)); });
}

void window_current_monitor(OperationCall& call) {
  query(call, [&](Window& w) { return monitor_json(call.shell.current_monitor(w)); });
}

void window_monitor_from_point(OperationCall& call) {
  Window* w = target(call);
  if (!w) return;
  auto x = number_at(call.args, "x"), y = number_at(call.args, "y");
  if (!x || !y) return call.error("monitor_from_point needs x and y");
  call.ok(monitor_json(call.shell.monitor_at(*w, {static_cast<int>(*x), static_cast<int>(*y)})));
}

void window_cursor_position(OperationCall& call) {
  query(call, [&](Window& w) { return position_json(call.shell.cursor_position(w)); });
}

}  // namespace tallyvine::shell::facilities
