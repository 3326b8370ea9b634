#include "tallyvine/integrations/deep_links.hpp"

#include <tallyvine/platform/unicode.hpp>
#include <tallyvine/shell/sign_in.hpp>
#include "tallyvine/integrations/page_events.hpp"

namespace tallyvine::integrations::deep_links {

std::optional<std::string> callback_target(std::string_view url) {
  // Command-line arguments need not be UTF-8; what reaches the page is.
  std::string decoded = platform::unicode::decode_lossy(url);
  std::string_view text = platform::unicode::trim(decoded);
  if (!text.starts_with(callback_prefix)) return std::nullopt;
  std::string_view remainder = text.substr(callback_prefix.size());
  if (!remainder.empty() && remainder.front() != '?' && remainder.front() != '#') return std::nullopt;
  return std::string(callback_path) + std::string(remainder);
}

void handle_deep_link(Host& host, std::string_view url) {
  auto target = callback_target(url);
  if (!target) return;
  // Any web page can open a tallyvine:// address. Only the return of the
  // sign-in this app started, carrying its state, touches the window; the
  // state is then used up, so the same return arriving again does nothing.
  const auto state = shell::return_state(*target);
  if (!state || !host.claim_sign_in(shell::SignInReturn::url_scheme, *state)) return;
  page_events::navigate_to_callback(host, *target);
}

void handle_launch_arguments(Host& host, std::span<const std::string> argv, bool start_url_delivered) {
  if (start_url_delivered) return;
  for (const std::string& arg : argv) handle_deep_link(host, arg);
}

}  // namespace tallyvine::integrations::deep_links
