#pragma once
// The native command open_external_url: hands an allow-listed address to the
// desktop's default handler for its scheme.
#include <optional>
#include <string>
#include <string_view>

#include <tallyvine/shell/result.hpp>

namespace tallyvine::integrations::external_url {

inline constexpr std::string_view command_name = "open_external_url";
inline constexpr std::string_view not_allowed_message = "URL externa no permitida.";
inline constexpr std::string_view open_failed_message = "No se pudo abrir la URL externa.";

// Removes leading and trailing Unicode white space (the White_Space property).
std::string_view trim_unicode_space(std::string_view text);

// Whether a trimmed address begins, byte for byte, with one of "https://",
// "http://127.0.0.1:", "http://localhost:", "mailto:" or "tallyvine://". An
// address with one of the two plain-http prefixes must also parse (GLib, with
// libsoup's http flags) to that prefix's host, with no user information and no
// control characters or spaces anywhere. A "mailto:" address may carry only
// the fields subject, body, cc and bcc (any letter case) after its "?", and no
// control characters, spaces, fragment or ";".
bool is_allowed(std::string_view trimmed);

// The command. An empty or all-blank address succeeds without opening
// anything; a refused one fails with not_allowed_message. Otherwise the
// address goes, as one argument that no command interpreter sees, to xdg-open
// (the shell-execute action on Windows), and the call waits for it: failure to
// start gives the system's error text, a nonzero exit open_failed_message.
shell::Result<void> open_external_url(std::string_view url);

}  // namespace tallyvine::integrations::external_url
