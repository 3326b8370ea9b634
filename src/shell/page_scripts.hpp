#pragma once
// The texts of the scripts the shell injects at document start into the top
// frame of every page of the main window. Pure text; the backend installs them.
#include <span>
#include <string>
#include <string_view>

namespace tallyvine::shell::scripts {

// The page-side API object `window.__TALLYVINE__`: invoke(name, args),
// listen(event, handler) resolving to a function that stops listening,
// emit(event, payload) and emitTo(target, event, payload). Handlers receive
// {event, id, payload}. Pages whose origin is not in `trusted_origins` get the
// object without the key, so their calls are refused.
std::string bridge(std::string_view invoke_key, std::span<const std::string> trusted_origins);

// Facility 2: a click on a link with target _blank and an http(s), mailto or tel
// address goes to the shell's open operation instead of a new window.
std::string opener();
// Facility 5: window.alert and window.confirm through the native dialogs.
std::string dialogs();
// Facility 7: the page's Notification interface through native notifications.
std::string notifications();
// Development mode: puts `policy` on the page as a meta element, since the
// development server's responses do not carry it.
std::string development_csp(std::string_view policy);

// The call the shell evaluates to deliver one event to the page's listeners.
std::string dispatch_event(std::string_view event, std::string_view payload_json);

// The custom scheme of the page-to-shell channel.
inline constexpr std::string_view channel_scheme = "tvipc";

// The content-security policy with the channel's scheme added to its
// connect-src directive (or to default-src when there is no connect-src):
// without it the policy would block every page call. A policy that names
// neither directive leaves connections open and is returned unchanged.
std::string with_channel(std::string_view policy);

}  // namespace tallyvine::shell::scripts
