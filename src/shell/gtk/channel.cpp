// The page-to-shell channel: pages POST to tvipc://invoke/<name> with a body of
// {"key": ..., "args": ...}. The caller is identified by what the engine says
// (the Origin header it attaches and the webview the request came from), never
// by anything in the body.
#include <tallyvine/shell/permissions.hpp>

#include "backend.hpp"

namespace tallyvine::shell::gtk {

namespace {

// Page calls carry small argument records; a file written through fs.write_file
// is the largest thing that legitimately comes this way.
constexpr gsize max_body = 64u * 1024u * 1024u;

struct Call {
  Ref<WebKitURISchemeRequest> request;
  std::string origin;
  std::string name;
  bool finished = false;
};

void finish(const std::shared_ptr<Call>& call, guint status, const Json& reply) {
  if (call->finished) return;
  call->finished = true;
  const std::string text = reply.dump();
  auto* bytes = g_bytes_new(text.data(), text.size());
  auto stream = Ref<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  auto response = Ref<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(text.size())));
  webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), "application/json");
  auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Only the engine-reported origin is echoed; without one the page cannot
  // read the answer at all, which is what a refused call should look like.
  if (!call->origin.empty()) soup_message_headers_replace(headers, "Access-Control-Allow-Origin", call->origin.c_str());
  soup_message_headers_replace(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(call->request.get(), response.get());
}

void refuse(const std::shared_ptr<Call>& call, guint status, const std::string& message) {
  Json reply = Json::Object{};
  reply.set("ok", false);
  reply.set("error", message);
  finish(call, status, reply);
}

void answer(const std::shared_ptr<Call>& call, CommandResult result) {
  Json reply = Json::Object{};
  if (result) {
    reply.set("ok", true);
    reply.set("value", std::move(*result));
  } else {
    reply.set("ok", false);
    reply.set("error", std::move(result.error()));
  }
  finish(call, 200, reply);
}

std::string decode_name(const char* path) {
  std::string_view p = path ? path : "";
  while (p.starts_with('/')) p.remove_prefix(1);
  OwnedString decoded(g_uri_unescape_string(std::string(p).c_str(), nullptr));
  return decoded ? decoded.get() : "";
}

}  // namespace

// Reads a call's body in chunks, refusing it as soon as it grows past the limit.
struct BodyReader {
  AppImpl* app;
  std::shared_ptr<Call> call;
  std::string label;
  Ref<GInputStream> stream;
  std::string text;
  void next();
  void finished();
};

void AppImpl::handle_call(WebKitURISchemeRequest* request) {
  auto call = std::make_shared<Call>();
  call->request = Ref<WebKitURISchemeRequest>::add(request);
  auto* headers = webkit_uri_scheme_request_get_http_headers(request);
  if (const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr) call->origin = origin;
  call->name = decode_name(webkit_uri_scheme_request_get_path(request));

  WindowImpl* window = window_for(webkit_uri_scheme_request_get_web_view(request));
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (!window || !method || std::string_view(method) != "POST" ||
      std::string_view(webkit_uri_scheme_request_get_uri(request)).find("://invoke/") == std::string_view::npos) {
    refuse(call, 400, "refused: not a page call");
    return;
  }
  // Refuse before reading the body: a request without an engine-given origin
  // gets nothing, whatever it carries.
  if (call->origin.empty()) {
    refuse(call, 403, refusal_message(Decision::no_origin, call->name));
    return;
  }

  // Only the two origins that ever hold the key get their body read at all;
  // anything else is refused before it can make the shell buffer a thing.
  if (call->origin != front_end_origin_ && call->origin != context_.config.hosted_origin) {
    refuse(call, 403, refusal_message(Decision::foreign_origin, call->name));
    return;
  }

  auto body = Ref<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
  if (!body) {
    refuse(call, 400, "refused: the call to " + call->name + " has no body");
    return;
  }
  auto* reader = new BodyReader{this, call, std::string(window->label()), std::move(body), {}};
  reader->next();
}

void BodyReader::next() {
  g_input_stream_read_bytes_async(
      stream.get(), 64 * 1024, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        auto* self = static_cast<BodyReader*>(data);
        GError* raw = nullptr;
        OwnedBytes chunk(g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), res, &raw));
        OwnedError err(raw);
        if (!chunk) {
          refuse(self->call, 400, "refused: unreadable call body: " + error_text(err.get()));
          delete self;
          return;
        }
        gsize n = 0;
        const auto* bytes = static_cast<const char*>(g_bytes_get_data(chunk.get(), &n));
        if (n > 0) {
          if (self->text.size() + n > max_body) {
            refuse(self->call, 413, "refused: the call to " + self->call->name + " is too large");
            delete self;
            return;
          }
          self->text.append(bytes, n);
          self->next();
          return;
        }
        std::unique_ptr<BodyReader> done(self);
        done->finished();
      },
      this);
}

void BodyReader::finished() {
  auto parsed = Json::parse(text);
  std::string key;
  Json args = Json::Object{};
  if (parsed) {
    if (auto k = parsed->string_at("key")) key = *k;
    if (const Json* a = parsed->find("args")) args = *a;
  }
  auto* w = static_cast<WindowImpl*>(app->window(label));
  if (!w) {
    refuse(call, 410, "refused: the window is gone");
    return;
  }
  app->dispatch(call->name, call->origin, key, *w, args, [c = call](CommandResult r) { answer(c, std::move(r)); });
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
