// The shell-event facility: page listeners and page emitters on the shell's
// event bus.
#include "../core/call.hpp"

namespace tallyvine::shell::facilities {

void event_listen(OperationCall& call) {
  auto event = string_at(call.args, "event");
  if (!event || event->empty()) return call.error("listen needs an event name");
  ListenerId id = call.shell.next_id();
  call.shell.add_page_listener(call.window, id, *event);
  call.ok(Json(static_cast<std::int64_t>(id)));
}

void event_unlisten(OperationCall& call) {
  auto id = number_at(call.args, "id");
  if (!id) return call.error("unlisten needs a listener id");
  call.shell.remove_page_listener(call.window, static_cast<ListenerId>(*id));
  call.ok();
}

namespace {

// The event a page emits comes from its window; emit_to names a target window.
void emit(OperationCall& call, bool to_target) {
  auto event = string_at(call.args, "event");
  if (!event || event->empty()) return call.error("emit needs an event name");
  const Json payload = member(call.args, "payload") ? *member(call.args, "payload") : Json();
  std::string target;
  if (to_target) {
    auto t = string_at(call.args, "target");
    if (!t || t->empty()) return call.error("emit_to needs a target");
    target = *t;
  }
  call.shell.deliver(Event{*event, payload, std::string(call.window.label())}, target);
  call.ok();
}

}  // namespace

void event_emit(OperationCall& call) { emit(call, false); }
void event_emit_to(OperationCall& call) { emit(call, true); }

}  // namespace tallyvine::shell::facilities
