// The page-to-shell channel. A page's call reaches the shell as a message of the
// isolated bridge (a script world of its own, injected only into the top frame
// of the trusted origins) to a script message handler with a reply. The
// window whose content manager got the message, and the address it shows, are
// what the engine says; the shell core admits or refuses the call from there.
#include "backend.hpp"

namespace tallyvine::shell::gtk {

namespace {

// A string property of the message, or nullopt when absent or not a string.
std::optional<std::string> string_property(JSCValue* message, const char* name) {
  auto value = Ref<JSCValue>::adopt(jsc_value_object_get_property(message, name));
  if (!value || !jsc_value_is_string(value.get())) return std::nullopt;
  OwnedString text(jsc_value_to_string(value.get()));
  return text ? std::optional<std::string>(text.get()) : std::nullopt;
}

// One reply owed to the page. The reply and the context it is made in are
// kept alive until the call finishes, however long that takes.
struct PendingReply {
  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(Ref<JSCContext>::add(c)) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  WebKitScriptMessageReply* reply;
  Ref<JSCContext> context;
  void send(const CommandResult& result) {
    const std::string text = core::reply_text(result);
    auto value = Ref<JSCValue>::adopt(jsc_value_new_string(context.get(), text.c_str()));
    webkit_script_message_reply_return_value(reply, value.get());
  }
  ~PendingReply() { webkit_script_message_reply_unref(reply); }
};

}  // namespace

gboolean AppImpl::handle_message(WindowImpl& window, JSCValue* message, WebKitScriptMessageReply* reply) {
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
  core::PageMessage m;
  m.is_object = jsc_value_is_object(message);
  if (m.is_object) {
    m.name = string_property(message, "name").value_or("");
    m.key = string_property(message, "key");
    m.origin = [message] { return string_property(message, "origin"); };
    m.args = [message] { return string_property(message, "args"); };
  }
  receive(window, window.url(), m, [pending](CommandResult r) { pending->send(r); });
  return TRUE;
}

}  // namespace tallyvine::shell::gtk
