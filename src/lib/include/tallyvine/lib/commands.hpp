#pragma once
// The two application commands: their names, their argument decoding, and the
// registration of the functions that carry them out.
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include <tallyvine/integrations/kitchen_ticket.hpp>
#include <tallyvine/shell/app.hpp>
#include <tallyvine/shell/builder.hpp>
#include <tallyvine/shell/json.hpp>

namespace tallyvine::lib {

using integrations::kitchen_ticket::RestaurantKitchenTicketPrintPayload;

// What carries the commands out. A missing function makes the command answer
// that it is not available (after its arguments were decoded).
struct AppCommandHandlers {
  std::function<void(shell::App&, std::string url, shell::CommandDone done)> open_external_url;
  std::function<void(shell::App&, RestaurantKitchenTicketPrintPayload payload, shell::CommandDone done)>
      print_restaurant_kitchen_ticket;
};

// Argument decoding; the error is the bridge's argument error text.
std::expected<std::string, std::string> decode_open_external_url(const shell::Json& args);
std::expected<RestaurantKitchenTicketPrintPayload, std::string> decode_print_restaurant_kitchen_ticket(
    const shell::Json& args);

// Exactly two commands, `open_external_url` and `print_restaurant_kitchen_ticket`.
std::vector<shell::Command> app_commands(const AppCommandHandlers& handlers);

}  // namespace tallyvine::lib
