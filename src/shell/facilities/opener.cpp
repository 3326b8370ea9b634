// The open-with-the-default-handler facility: URLs of the open allow-list go
// to xdg-open.
#include <gio/gio.h>

#include <memory>

#include <tallyvine/shell/permissions.hpp>

#include "../core/call.hpp"

namespace tallyvine::shell::facilities {

namespace {

std::string error_text(const GError* e) { return e && e->message ? e->message : "unknown error"; }

}  // namespace

void opener_open_url(OperationCall& call) {
  auto url = string_at(call.args, "url");
  if (!url) return call.error("opener.open_url needs a url");
  const ScopedUrl parsed = ScopedUrl::parse(*url);
  if (!url_in_scope(call.shell.context().config.scopes.open, parsed))
    return call.error("opener.open_url not allowed: " + *url + " is not in the open allow-list");
  // The handler is given the URL as it was checked; an argument vector, never a
  // shell, so nothing in it is interpreted.
  const std::string address = parsed.to_string();
  const char* argv[] = {"xdg-open", address.c_str(), nullptr};
  GError* raw = nullptr;
  auto* proc = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_NONE, &raw);
  if (!proc) {
    std::string text = error_text(raw);
    g_clear_error(&raw);
    return call.error(std::move(text));
  }
  auto* pending = new CommandDone(std::move(call.done));
  g_subprocess_wait_check_async(
      proc, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        std::unique_ptr<CommandDone> d(static_cast<CommandDone*>(data));
        GError* e = nullptr;
        bool fine = g_subprocess_wait_check_finish(G_SUBPROCESS(source), res, &e);
        std::string text = fine ? std::string() : error_text(e);
        g_clear_error(&e);
        g_object_unref(source);
        (*d)(fine ? CommandResult(Json()) : std::unexpected("opener.open_url failed: " + text));
      },
      pending);
}

}  // namespace tallyvine::shell::facilities
