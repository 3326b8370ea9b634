// The part of the callback server that reaches the shell: the sign-in state
// check and the callback navigation, on the user-interface thread.
#include <tallyvine/shell/sign_in.hpp>

#include <utility>

#include "tallyvine/integrations/loopback_server.hpp"
#include "tallyvine/integrations/page_events.hpp"

namespace tallyvine::integrations::loopback_server {

void post_sign_in_return(Host& host, std::string target) {
  // Any web page in the user's browser can request this address. The state is
  // checked on the user-interface thread, where the shell keeps it: only the
  // return of the sign-in this app started shows, focuses and navigates the
  // window, and its state is then used up.
  host.post([&host, target = std::move(target)] {
    const auto state = shell::return_state(target);
    if (!state || !host.claim_sign_in(shell::SignInReturn::loopback, *state)) return;
    page_events::navigate_to_callback(host, target);
  });
}

std::unique_ptr<Server> Server::listen(Host& host, Options options) {
  return listen([&host](std::string target) { post_sign_in_return(host, std::move(target)); }, options);
}

}  // namespace tallyvine::integrations::loopback_server
