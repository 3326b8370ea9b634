#pragma once
// The sign-in that this app started and whose return it still expects. A web
// sign-in or an OAuth registration leaves the window for the system browser and
// comes back through the URL scheme or the loopback server; any web page the user
// opens can send a return of the same shape. So each start draws a random,
// single-use state that the page puts into the return address it hands out, and
// a return is acted on only when it carries that state.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tallyvine::shell {

// The way a started sign-in comes back.
enum class SignInReturn { url_scheme, loopback };

class PendingSignIn {
 public:
  using Clock = std::chrono::steady_clock;
  // How long a started sign-in may take in the system browser.
  static constexpr std::chrono::minutes lifetime{10};

  // Starts a sign-in: a fresh state of 43 base64url characters (32 random
  // bytes), replacing any earlier pending one, whose return is then refused.
  std::string begin(SignInReturn via, Clock::time_point now = Clock::now());
  // Whether `state` is the pending sign-in's, unexpired, and came back the way
  // it was started; a match uses the state up.
  bool claim(SignInReturn via, std::string_view state, Clock::time_point now = Clock::now());
  // Whether a started sign-in still waits for its return.
  bool pending(Clock::time_point now = Clock::now()) const;

 private:
  std::string state_;
  SignInReturn via_ = SignInReturn::url_scheme;
  Clock::time_point expires_{};
};

// The value of the `state` key in the query of a return target such as
// "/auth/callback?state=…&code=…#…", decoded as a form query is (plus is a
// space, percent escapes decoded, keys too), so the shell reads the key the
// callback page reads. nullopt when the query has no such key, or more than one.
std::optional<std::string> return_state(std::string_view target);

}  // namespace tallyvine::shell
