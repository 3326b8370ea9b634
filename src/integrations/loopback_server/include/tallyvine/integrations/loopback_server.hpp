#pragma once
// The loopback sign-in callback server: a minimal HTTP/1.1 responder on
// 127.0.0.1 that takes the browser's return from an identity provider, hands
// its path and query to the main window by callback navigation, and tells the
// user to go back to the application.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tallyvine/integrations/host.hpp"

namespace tallyvine::integrations::loopback_server {

inline constexpr std::uint16_t default_port = 17654;
inline constexpr int backlog = 128;
inline constexpr std::size_t read_size = 4096;

// The two answers, byte for byte (384 and 95 bytes).
extern const std::string_view success_response;
extern const std::string_view rejection_response;

// The request target when the bytes of one read are an accepted callback: the
// first line (up to the first line feed, without a carriage return before it)
// split at white space gives the method, exactly "GET", and the target,
// exactly "/auth/callback" or "/auth/callback?" followed by anything. Invalid
// UTF-8 is decoded with replacement characters first.
std::optional<std::string> callback_target(std::string_view request);

// Hands an accepted callback target to the user-interface thread, where it
// navigates the main window only when its query carries the state of the
// sign-in this app started for the loopback return (used up on the way).
// Callable from any thread.
void post_sign_in_return(Host& host, std::string target);

// The answer to the bytes of one read: the success response for an accepted
// callback (after `on_callback` got the target), the rejection otherwise.
std::string_view respond(std::string_view request, const std::function<void(std::string)>& on_callback);

struct Options {
  std::uint16_t port = default_port;  // 0 picks a free port (tests)
  // A connection that sends nothing for this long is answered as an empty
  // request, so an idle socket never holds a slot for ever.
  std::chrono::milliseconds read_deadline{5000};
  // Connections served at once; more wait in the listen backlog.
  std::size_t max_connections = 256;
};

class Server {
 public:
  // Binds 127.0.0.1:<port> and listens; nullptr when that fails (for example
  // when another program holds the port). Each valid callback is posted to
  // the user-interface thread through post_sign_in_return.
  static std::unique_ptr<Server> listen(Host& host, Options options = {});
  // The same, with `on_callback` called on the server's thread for each
  // accepted target, before the success response is written.
  static std::unique_ptr<Server> listen(std::function<void(std::string)> on_callback, Options options = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  std::uint16_t port() const;
  // Serves connections until stop(). A callback without the pending state
  // still gets the plain success page, and nothing else happens.
  void run();
  // Makes run() return soon; callable from any thread.
  void stop();

 private:
  struct Impl;
  explicit Server(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tallyvine::integrations::loopback_server
