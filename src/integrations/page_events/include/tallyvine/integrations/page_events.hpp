#pragma once
// Page events: how the native side asks the page to act. Each event goes out
// twice, first as a shell event on the event bus, then as a DOM CustomEvent
// dispatched on the main window's `window` by an evaluated script. Also callback
// navigation, which brings the main window forward on a local path.
#include <string>
#include <string_view>

#include "tallyvine/integrations/host.hpp"

namespace tallyvine::integrations::page_events {

inline constexpr std::string_view navigate = "tallyvine:desktop-navigate";
inline constexpr std::string_view check_updates = "tallyvine:desktop-check-updates";
inline constexpr std::string_view reload_view = "tallyvine:desktop-reload-view";
inline constexpr std::string_view logout = "tallyvine:desktop-logout";
inline constexpr std::string_view open_command_palette = "tallyvine:desktop-open-command-palette";

// A shell-event name: letters and digits of any script and "-", "/", ":", "_";
// not empty.
bool is_valid_event_name(std::string_view name);

// Escapes for the single-quoted strings of the scripts: a name gets every
// apostrophe as \'; a detail first has every backslash doubled, then every
// apostrophe as \'. Nothing else changes.
std::string escape_name(std::string_view name);
std::string escape_detail(std::string_view detail);

// window.dispatchEvent(new CustomEvent('<name>'));
std::string event_script(std::string_view name);
// window.dispatchEvent(new CustomEvent('<name>', { detail: '<detail>' }));
std::string event_script(std::string_view name, std::string_view detail);

// Sends a page event without detail: the shell event (payload null) when the
// name is valid, then the script in the main window when it exists. Silent.
// User-interface thread.
void send_page_event(Host& host, std::string_view name);

// Sends "tallyvine:desktop-navigate" with `target` as detail (shell-event
// payload: the target as a JSON string). User-interface thread.
void send_navigation_request(Host& host, std::string_view target);

// Where a sign-in return goes: the absolute address of `path` (a relative path
// with optional query or fragment) on the origin of the page the window shows
// when that page is on the front-end's origin or the hosted origin, whose own
// callback pages take it there; on the front-end's origin for any other page,
// so that codes and tokens never reach a foreign page (or the loopback
// server's own page).
std::string callback_destination(std::string_view shown_url, std::string_view path, std::string_view front_end_origin,
                                 std::string_view hosted_origin);

// Shows and focuses the main window, then makes it load the callback
// destination of `path` (resolved against the document shown, loaded
// natively). Nothing when there is no main window. The caller has checked
// that the return belongs to the sign-in this app started.
// User-interface thread.
void navigate_to_callback(Host& host, std::string_view path);

// The same from any thread: hands the work to the user-interface thread
// through Host::post and returns at once.
void post_navigate_to_callback(Host& host, std::string path);

}  // namespace tallyvine::integrations::page_events
