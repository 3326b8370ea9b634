/*
 * Decodes the JSON arguments of the two application commands into typed values, and registers one
 * shell command for each. Every registered handler decodes first, then checks that a carrying-out
 * function was supplied, and only then forwards the decoded value and the completion callback to
 * it. Decoding errors and a missing function both end the command at once through done with an
 * error text, so the supplied functions see only well-formed arguments.
 */
#include <tallyvine/lib/commands.hpp>

namespace tallyvine::lib {

namespace {

// Builds the shared error text. For example, ("open_external_url", "url", "missing") gives
// "invalid argument `url` of command open_external_url: missing".
std::string argument_error(std::string_view command, std::string_view argument, std::string_view why) {
  return "invalid argument `" + std::string(argument) + "` of command " + std::string(command) + ": " +
         std::string(why);
}

std::string not_available(std::string_view command) {
  return "the command " + std::string(command) + " is not available in this build";
}

}  // namespace

// Requires a member "url" holding a JSON string; an absent member and one of another type give
// different messages. The string is returned as is, with no check of its scheme or form in this
// function.
std::expected<std::string, std::string> decode_open_external_url(const shell::Json& args) {
  const shell::Json* url = shell::member(args, "url");
  if (!url) return std::unexpected(argument_error("open_external_url", "url", "missing"));
  if (!url->is_string()) return std::unexpected(argument_error("open_external_url", "url", "expected a string"));
  return url->get<std::string>();
}

std::expected<RestaurantKitchenTicketPrintPayload, std::string> decode_print_restaurant_kitchen_ticket(
    const shell::Json& args) {
  constexpr std::string_view cmd = "print_restaurant_kitchen_ticket";
  const shell::Json* payload = shell::member(args, "payload");
  if (!payload) return std::unexpected(argument_error(cmd, "payload", "missing"));
  // The record comes as an object with the two keys (others ignored) or as an
  // array of exactly two strings in field order.
  if (payload->is_array()) {
    const auto& a = *payload;
    // An array of three elements gives "expected an array of 2 strings, got 3 elements". In an
    // accepted array the first element becomes tracking_code and the second content.
    if (a.size() != 2)
      return std::unexpected(argument_error(
          cmd, "payload", "expected an array of 2 strings, got " + std::to_string(a.size()) + " elements"));
    if (!a[0].is_string() || !a[1].is_string())
      return std::unexpected(argument_error(cmd, "payload", "expected an array of 2 strings"));
    return RestaurantKitchenTicketPrintPayload{a[0].get<std::string>(), a[1].get<std::string>()};
  }
  if (!payload->is_object())
    return std::unexpected(argument_error(cmd, "payload", "expected an object with tracking_code and content"));
  RestaurantKitchenTicketPrintPayload out;
  // The fields are checked in this order, so when both are wrong the error names tracking_code.
  // Each pair carries a pointer into out, and the loop writes the decoded string through it.
  for (auto [field, target] : {std::pair{"tracking_code", &out.tracking_code}, std::pair{"content", &out.content}}) {
    const shell::Json* v = shell::member(*payload, field);
    if (!v) return std::unexpected(argument_error(cmd, "payload", std::string("missing field `") + field + "`"));
    if (!v->is_string())
      return std::unexpected(argument_error(cmd, "payload", std::string("field `") + field + "` must be a string"));
    *target = v->get<std::string>();
  }
  return out;
}

std::vector<shell::Command> app_commands(const AppCommandHandlers& handlers) {
  std::vector<shell::Command> commands;
  // Each lambda holds its own copy of the handler function, made at registration, so later changes
  // to the handlers struct do not reach registered commands. Decoding runs before the availability
  // check, so a build without the function still reports bad arguments as argument errors.
  commands.push_back({"open_external_url", [fn = handlers.open_external_url](shell::App& app, const shell::Json& args,
                                                                             shell::CommandDone done) {
                        auto url = decode_open_external_url(args);
                        if (!url) return done(std::unexpected(url.error()));
                        if (!fn) return done(std::unexpected(not_available("open_external_url")));
                        fn(app, std::move(*url), std::move(done));
                      }});
  commands.push_back({"print_restaurant_kitchen_ticket",
                      [fn = handlers.print_restaurant_kitchen_ticket](shell::App& app, const shell::Json& args,
                                                                      shell::CommandDone done) {
                        auto payload = decode_print_restaurant_kitchen_ticket(args);
                        if (!payload) return done(std::unexpected(payload.error()));
                        if (!fn) return done(std::unexpected(not_available("print_restaurant_kitchen_ticket")));
                        fn(app, std::move(*payload), std::move(done));
                      }});
  return commands;
}

}  // namespace tallyvine::lib
