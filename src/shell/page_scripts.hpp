#pragma once
// The texts of the scripts the shell injects at document start into the top
// frame of every page of the main window. Pure text; the backend installs them.
// The scripts are TypeScript under web/bridge, compiled at build time into
// function expressions; each text here is one of them called with its settings
// as a JSON value.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace tallyvine::shell::scripts {

// The name of the script message handler that the isolated bridge calls.
inline constexpr std::string_view message_handler = "tallyvine";
// The script world of the isolated bridge.
inline constexpr std::string_view bridge_world = "tallyvine-bridge";

// The most argument text (JSON) that a call to one operation or command may carry.
struct CallLimit {
  std::string_view name;
  std::size_t max_bytes;
};

// The page-side API object `window.__TALLYVINE__` in the page's own world:
// invoke(name, args), listen(event, handler) resolving to a function that stops
// listening, emit(event, payload) and emitTo(target, event, payload). Handlers
// receive {event, id, payload}. It holds no key: each call is a message to this
// same document, with a port for the reply, which only the isolated bridge
// takes up. Pages of other origins get no API at all.
std::string page_api(std::span<const std::string> trusted_origins);

// The isolated bridge, run in its own script world in the top frame of the
// trusted origins only. It accepts call messages whose source is its own window
// and whose origin is exactly a trusted one, refuses argument text beyond the
// call's limit and calls beyond `max_in_flight` at once, and passes the call
// with the key to the shell's message handler; the reply goes back on the
// call's port.
std::string isolated_bridge(std::string_view invoke_key, std::span<const std::string> trusted_origins,
                            std::span<const CallLimit> limits, std::size_t default_limit, int max_in_flight);

// Facility 2: a click on a link with target _blank and an http(s), mailto or tel
// address goes to the shell's open operation instead of a new window.
std::string opener();
// Facility 7: the page's Notification interface through native notifications.
std::string notifications();
// Development mode: puts `policy` on the page as a meta element, since the
// development server's responses do not carry it.
std::string development_csp(std::string_view policy);

// The page shown in place of the engine's error page when a page of the hosted
// origin cannot be reached: the address it tried, a retry link to that same
// address and a link to the local sign-in page. Both addresses are escaped.
std::string no_connection_page(std::string_view address, std::string_view sign_in_url);

// The call the shell evaluates to deliver one event to the page's listeners.
std::string dispatch_event(std::string_view event, std::string_view payload_json);

}  // namespace tallyvine::shell::scripts
