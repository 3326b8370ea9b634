#include "tallyvine/integrations/page_events.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <glib.h>
#endif

#include <cstdint>

#include <tallyvine/shell/json.hpp>
#include <tallyvine/shell/permissions.hpp>

#include <tallyvine/platform/unicode.hpp>

namespace tallyvine::integrations::page_events {
namespace {

std::string replace_all(std::string_view in, char from, std::string_view to) {
  std::string out;
  out.reserve(in.size());
  for (char c : in) {
    if (c == from) out += to;
    else out += c;
  }
  return out;
}

// Letters (L*) and numbers (N*) of the Unicode character database.
#ifdef _WIN32
// Windows classifies UTF-16 units, so a character outside the Basic
// Multilingual Plane (a surrogate pair) is never a letter here; nothing that
// ends the script's string literal (a quote, a backslash, a line break or
// separator) is one on either system.
bool is_letter_or_digit(std::uint32_t c) {
  if (c > 0xFFFF) return false;
  const auto unit = static_cast<wchar_t>(c);
  WORD type = 0;
  if (!GetStringTypeW(CT_CTYPE1, &unit, 1, &type)) return false;
  return (type & (C1_ALPHA | C1_DIGIT)) != 0;
}
#else
bool is_letter_or_digit(std::uint32_t c) {
  switch (g_unichar_type(c)) {
    case G_UNICODE_LOWERCASE_LETTER:
    case G_UNICODE_MODIFIER_LETTER:
    case G_UNICODE_OTHER_LETTER:
    case G_UNICODE_TITLECASE_LETTER:
    case G_UNICODE_UPPERCASE_LETTER:
    case G_UNICODE_DECIMAL_NUMBER:
    case G_UNICODE_LETTER_NUMBER:
    case G_UNICODE_OTHER_NUMBER: return true;
    default: return false;
  }
}
#endif

}  // namespace

bool is_valid_event_name(std::string_view name) {
  if (name.empty() || !platform::unicode::is_valid(name)) return false;
  for (std::size_t i = 0; i < name.size();) {
    const std::uint32_t c = platform::unicode::next(name, i);
    if (!(c == '-' || c == '/' || c == ':' || c == '_' || is_letter_or_digit(c))) return false;
  }
  return true;
}

std::string escape_name(std::string_view name) { return replace_all(name, '\'', "\\'"); }

std::string escape_detail(std::string_view detail) {
  return replace_all(replace_all(detail, '\\', "\\\\"), '\'', "\\'");
}

std::string event_script(std::string_view name) {
  return "window.dispatchEvent(new CustomEvent('" + escape_name(name) + "'));";
}

std::string event_script(std::string_view name, std::string_view detail) {
  return "window.dispatchEvent(new CustomEvent('" + escape_name(name) + "', { detail: '" + escape_detail(detail) +
         "' }));";
}

void send_page_event(Host& host, std::string_view name) {
  if (is_valid_event_name(name)) host.emit_event(name, shell::Json());
  std::string script = event_script(name);
  if (!host.has_main_window()) return;
  (void)host.eval_in_main_window(script);
}

void send_navigation_request(Host& host, std::string_view target) {
  if (is_valid_event_name(navigate)) host.emit_event(navigate, shell::Json(std::string(target)));
  std::string script = event_script(navigate, target);
  if (!host.has_main_window()) return;
  (void)host.eval_in_main_window(script);
}

std::string callback_destination(std::string_view shown_url, std::string_view path, std::string_view front_end_origin,
                                 std::string_view hosted_origin) {
  const std::string shown = shell::origin_of(shown_url);
  if (!shown.empty() && (shown == front_end_origin || (!hosted_origin.empty() && shown == hosted_origin)))
    return shown + std::string(path);
  return std::string(front_end_origin) + std::string(path);
}

void navigate_to_callback(Host& host, std::string_view path) {
  if (!host.has_main_window()) return;
  // The destination is resolved against the document the window shows, and
  // loaded by the engine itself: a script would run in whatever document is
  // there when it runs, and the address of a load still in progress is not the
  // page the user sees.
  const std::string destination = callback_destination(host.main_window_url().value_or(""), path,
                                                       host.front_end_origin(), host.hosted_origin());
  // Each step runs even when the one before it failed.
  (void)host.show_main_window();
  (void)host.focus_main_window();
  (void)host.load_in_main_window(destination);
}

void post_navigate_to_callback(Host& host, std::string path) {
  host.post([&host, path = std::move(path)] { navigate_to_callback(host, path); });
}

}  // namespace tallyvine::integrations::page_events
