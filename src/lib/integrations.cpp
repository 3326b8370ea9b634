// The one place where the pieces of other modules join start-up and setup.
//
// NOT WIRED YET, and therefore skipped by the setup sequence:
//   - second-instance callback and global menu listener (menus, tray, deep links)
//   - behaviour of open_external_url and print_restaurant_kitchen_ticket (their
//     arguments are decoded; the commands answer "not available")
//   - setup steps 2-3 window state, 5 loopback server, 6 deep links,
//     7 menu bar, 8 tray
// Each becomes a member assignment below when its module lands.
#include <tallyvine/lib/setup.hpp>

namespace tallyvine::lib {

Integrations integrations() {
  Integrations parts;
  return parts;
}

}  // namespace tallyvine::lib
