#pragma once
// Deep links: the application's own URL scheme, tallyvine. Its one use is the
// return of a web sign-in, tallyvine://auth/callback followed by a query or a
// fragment, which brings the main window forward on /auth/callback. The
// start-URL rule, the URL-open listeners and the per-user registration of the
// scheme belong to the shell's deep-link facility; this is the handler the
// program gives it.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tallyvine/integrations/host.hpp"

namespace tallyvine::integrations::deep_links {

inline constexpr std::string_view callback_prefix = "tallyvine://auth/callback";
inline constexpr std::string_view callback_path = "/auth/callback";

// The local path a URL navigates to: "/auth/callback" followed by what comes
// after the callback prefix, when the trimmed text begins with the prefix and
// the rest is empty or begins with "?" or "#".
std::optional<std::string> callback_target(std::string_view url);

// The deep-link handler: callback navigation for a callback URL that carries,
// in its query, the state of the sign-in this app started (which it uses up);
// nothing at all for any other text. User-interface thread.
void handle_deep_link(Host& host, std::string_view url);

// The second-launch callback's own step: every argument, program path
// included, to the handler in order, unless the shell's deep-link facility
// has already taken the launch's start URL (the program and one URL of a
// registered scheme) and notified its listeners: a return is delivered once.
void handle_launch_arguments(Host& host, std::span<const std::string> argv, bool start_url_delivered);

}  // namespace tallyvine::integrations::deep_links
