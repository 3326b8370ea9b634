#pragma once
// The native command print_restaurant_kitchen_ticket: writes a ticket text, laid
// out by the caller, to a file in the user's temporary folder and sends that
// file to the default printer without showing anything.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tallyvine/integrations/command_result.hpp"

namespace tallyvine::integrations::kitchen_ticket {

inline constexpr std::string_view command_name = "print_restaurant_kitchen_ticket";
inline constexpr std::string_view print_failed_message = "No se pudo enviar la comanda a la impresora predeterminada.";
inline constexpr std::string_view file_prefix = "tallyvine-comanda-";

struct RestaurantKitchenTicketPrintPayload {
  std::string tracking_code;  // names the file only
  std::string content;        // printed unchanged

  friend bool operator==(const RestaurantKitchenTicketPrintPayload&,
                         const RestaurantKitchenTicketPrintPayload&) = default;
};

// ASCII letters in lower case, ASCII digits and "_" kept, every other
// character (not byte) becomes "-"; leading and trailing "-" removed; "comanda"
// when nothing is left.
std::string slug(std::string_view tracking_code);

// "tallyvine-comanda-" + slug + ".txt"
std::string file_name(std::string_view tracking_code);

// The command: writes the content byte for byte to
// <temporary folder>/tallyvine-comanda-<slug>.txt, then prints it with
// `lp -- <path>` (PowerShell's print verb on Windows) and waits for that step.
CommandResult print_kitchen_ticket(const RestaurantKitchenTicketPrintPayload& payload);

// The same with an explicit folder, for tests.
CommandResult print_kitchen_ticket(const RestaurantKitchenTicketPrintPayload& payload,
                                   const std::filesystem::path& folder);

// Only the file step: creates or truncates the ticket file without following a
// symbolic link planted at its name and refuses a file that is not a plain
// file of ours. The path on success, the system's error text otherwise.
std::expected<std::filesystem::path, std::string> write_ticket_file(
    const RestaurantKitchenTicketPrintPayload& payload, const std::filesystem::path& folder);

}  // namespace tallyvine::integrations::kitchen_ticket
