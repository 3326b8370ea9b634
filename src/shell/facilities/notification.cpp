// The notification facility: native notifications, always permitted.
#include "../core/call.hpp"

namespace tallyvine::shell::facilities {

void notification_notify(OperationCall& call) {
  auto title = string_at(call.args, "title");
  if (!title) return call.error("a notification needs a title");
  core::Notification n{*title, {}, {}};
  if (auto body = string_at(call.args, "body"); body && !body->empty()) n.body = *body;
  if (auto tag = string_at(call.args, "tag"); tag && !tag->empty()) n.tag = *tag;
  call.shell.notify(n);
  call.ok();
}

void notification_is_permission_granted(OperationCall& call) { call.ok(true); }
void notification_permission_state(OperationCall& call) { call.ok("granted"); }

}  // namespace tallyvine::shell::facilities
