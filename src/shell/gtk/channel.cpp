// The page-to-shell channel. A page's call reaches the shell as a message of the
// isolated bridge (a script world of its own, injected only into the top frame
// of the trusted origins) to a script message handler with a reply. The caller
// is identified by what the engine says: the window whose content manager got
// the message and the address that window shows. The origin the bridge reports
// must agree with that address, so a document that is being replaced cannot
// call with the rights of the one replacing it.
#include <tallyvine/shell/permissions.hpp>

#include "../page_scripts.hpp"
#include "backend.hpp"

namespace tallyvine::shell::gtk {

namespace {

// Page calls carry small argument records; a file written through
// fs.write_file is the largest thing that legitimately comes this way.
constexpr std::size_t default_call_limit = 64u * 1024u;
constexpr scripts::CallLimit call_limits[] = {
    {"fs.write_file", 16u * 1024u * 1024u},
    {"http.fetch", 4u * 1024u * 1024u},
    {"print_restaurant_kitchen_ticket", 1024u * 1024u},
};
constexpr int max_calls_in_flight = 64;

std::size_t call_limit(std::string_view name) {
  for (const auto& l : call_limits)
    if (l.name == name) return l.max_bytes;
  return default_call_limit;
}

// A string property of the message, or nullopt when absent or not a string.
std::optional<std::string> string_property(JSCValue* message, const char* name) {
  auto value = Ref<JSCValue>::adopt(jsc_value_object_get_property(message, name));
  if (!value || !jsc_value_is_string(value.get())) return std::nullopt;
  OwnedString text(jsc_value_to_string(value.get()));
  return text ? std::optional<std::string>(text.get()) : std::nullopt;
}

std::string reply_text(const CommandResult& result) {
  Json reply = Json::object();
  if (result) {
    reply["ok"] = true;
    reply["value"] = *result;
  } else {
    reply["ok"] = false;
    reply["error"] = result.error();
  }
  return dump(reply);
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
    const std::string text = reply_text(result);
    auto value = Ref<JSCValue>::adopt(jsc_value_new_string(context.get(), text.c_str()));
    webkit_script_message_reply_return_value(reply, value.get());
  }
  ~PendingReply() { webkit_script_message_reply_unref(reply); }
};

}  // namespace

std::string channel_script(std::string_view invoke_key, std::span<const std::string> trusted_origins) {
  return scripts::isolated_bridge(invoke_key, trusted_origins, call_limits, default_call_limit, max_calls_in_flight);
}

gboolean AppImpl::handle_message(WindowImpl& window, JSCValue* message, WebKitScriptMessageReply* reply) {
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
  auto refuse = [&](const std::string& text) {
    pending->send(std::unexpected(text));
    return TRUE;
  };
  if (!jsc_value_is_object(message)) return refuse("refused: not a page call");
  const std::string name = string_property(message, "name").value_or("");
  // The key comes first, before anything the message carries is looked at.
  if (!keys_equal(string_property(message, "key").value_or(""), parts_.key))
    return refuse(refusal_message(Decision::wrong_key, name));
  const std::string shown = origin_of(window.url());
  const auto reported = string_property(message, "origin");
  if (shown.empty() || !reported) return refuse(refusal_message(Decision::no_origin, name));
  if (*reported != shown) return refuse(refusal_message(Decision::foreign_origin, name));
  if (window.calls_in_flight() >= max_calls_in_flight) return refuse("refused: too many calls to the shell at once");

  // Arguments arrive as JSON text, so their size is known before they are
  // parsed, and the parse is linear and bounded by the call's limit.
  auto text = Ref<JSCValue>::adopt(jsc_value_object_get_property(message, "args"));
  if (!text || !jsc_value_is_string(text.get())) return refuse("refused: the call to " + name + " has no arguments");
  OwnedString args_text(jsc_value_to_string(text.get()));
  const std::string_view args_view = args_text ? std::string_view(args_text.get()) : std::string_view();
  if (args_view.size() > call_limit(name)) return refuse("refused: the call to " + name + " is too large");
  auto args = parse_json(args_view);
  if (!args) return refuse("refused: the arguments of " + name + " are not valid JSON");

  window.call_started();
  const std::string label(window.label());
  dispatch(name, shown, parts_.key, window, *args, [this, pending, label](CommandResult r) {
    if (auto* w = static_cast<WindowImpl*>(this->window(label))) w->call_finished();
    pending->send(r);
  });
  return TRUE;
}

void AppImpl::dispatch(const std::string& name, const std::string& origin, const std::string& key, WindowImpl& window,
                       const Json& args, CommandDone done) {
  const Command* command = nullptr;
  for (const Command& c : parts_.commands)
    if (c.name == name) command = &c;
  // Operations are "facility.name"; application commands are single words.
  const bool is_command = name.find('.') == std::string::npos;
  PageCall pc{origin, window.label(), key, name, is_command};
  Decision d = decide(context_.config, front_end_origin_, parts_.key, pc);
  if (d == Decision::allow && is_command && !command) d = Decision::unknown_command;
  if (d != Decision::allow) {
    done(std::unexpected(refusal_message(d, name)));
    return;
  }
  if (command) {
    command->run(*this, args, std::move(done));
    return;
  }
  run_operation(*this, window, name, args, std::move(done));
}

}  // namespace tallyvine::shell::gtk
