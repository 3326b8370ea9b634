// The open-with-the-default-handler facility: URLs of the open allow-list go
// to the desktop's opener, one after the other on the process's opener queue,
// so the loop never waits for it.
#include <tallyvine/platform/process.hpp>
#include <tallyvine/shell/permissions.hpp>

#include "../core/call.hpp"

namespace tallyvine::shell::facilities {

void opener_open_url(OperationCall& call) {
  auto url = string_at(call.args, "url");
  if (!url) return call.error("opener.open_url needs a url");
  const ScopedUrl parsed = ScopedUrl::parse(*url);
  if (!url_in_scope(call.shell.context().config.scopes.open, parsed))
    return call.error("opener.open_url not allowed: " + *url + " is not in the open allow-list");
  // The handler is given the URL as it was checked, as one argument, never
  // through a shell, so nothing in it is interpreted.
  platform::process::opener_queue().push(
      [&shell = call.shell, address = parsed.to_string(), done = std::move(call.done)] {
        auto status = platform::process::open_with_default_handler(address);
        CommandResult result = Json();
        if (!status)
          result = std::unexpected("Failed to execute child process \u201cxdg-open\u201d (" + status.error() + ")");
        else if (*status != 0)
          result = std::unexpected("opener.open_url failed: Child process exited with code " + std::to_string(*status));
        shell.post([done, result = std::move(result)] { done(result); });
      });
}

}  // namespace tallyvine::shell::facilities
