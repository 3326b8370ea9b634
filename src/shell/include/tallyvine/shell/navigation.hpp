#pragma once
// Where the main window's top-level document may go. The window has no address
// bar, so a foreign page shown in it looks like the application itself: only
// our two origins, and the few hosts an in-window flow really needs, are shown
// in place; every other address goes to the system browser.
#include <string>
#include <string_view>
#include <vector>

namespace tallyvine::shell {

struct NavigationOrigins {
  std::string front_end;                    // the local app origin
  std::string hosted;                       // the hosted web origin; empty when none
  std::vector<std::string> always;          // the payment providers' checkout pages
  std::vector<std::string> during_sign_in;  // the database service's sign-in, while a sign-in is pending
  std::vector<std::string> sign_in_return;  // the loopback return address, never shown in the window
};

enum class TopLevelNavigation {
  stay,          // shown in the window
  open_outside,  // handed to the system browser; the window stays where it was
  drop,          // not shown and not opened: the shell acts on it by itself
};

// The origins in a space-separated setting, each as origin_of() gives it.
std::vector<std::string> origin_list(std::string_view setting);

TopLevelNavigation top_level_navigation(std::string_view url, const NavigationOrigins& origins, bool sign_in_pending);

}  // namespace tallyvine::shell
