/*
 * Issues and checks one-time sign-in states. PendingSignIn::begin stores a fresh random state with
 * the return route and an expiry, and hands the state out. claim accepts it once, only before
 * expiry and only for the same route. return_state pulls the single "state" parameter out of a
 * returned request target so it can be passed to claim.
 */
#include <tallyvine/shell/sign_in.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include <tallyvine/shell/permissions.hpp>

#include "random.hpp"

namespace tallyvine::shell {
namespace {

// Encodes 32 random bytes in the URL-safe base64 alphabet without padding: 256 bits give 42 full
// six-bit characters plus 4 leftover bits, so the result is always 43 characters.
std::string random_state() {
  std::array<unsigned char, 32> raw{};
  fill_random(raw, "a sign-in state");
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (unsigned char byte : raw) {
    bits = (bits << 8) | byte;
    count += 8;
    while (count >= 6) {
      count -= 6;
      out += alphabet[(bits >> count) & 0x3F];
    }
  }
  // The leftover 4 bits are shifted up by 2 to fill a last six-bit character.
  if (count > 0) out += alphabet[(bits << (6 - count)) & 0x3F];
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// application/x-www-form-urlencoded decoding, as URLSearchParams does it: a
// plus is a space, a valid percent escape its byte, anything else as it is.
std::string form_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string PendingSignIn::begin(SignInReturn via, Clock::time_point now) {
  state_ = random_state();
  via_ = via;
  expires_ = now + lifetime;
  return state_;
}

bool PendingSignIn::claim(SignInReturn via, std::string_view state, Clock::time_point now) {
  if (state_.empty() || state.empty()) return false;
  // An expired state is cleared, so a later claim fails at the emptiness check.
  if (now >= expires_) {
    state_.clear();
    return false;
  }
  // Compared in constant time, as the invoke key is: the state is a secret
  // shared with the system browser only.
  if (via != via_ || !keys_equal(state, state_)) return false;
  // Clearing on success makes each state claimable once; a mismatch leaves it pending.
  state_.clear();
  return true;
}

bool PendingSignIn::pending(Clock::time_point now) const { return !state_.empty() && now < expires_; }

std::optional<std::string> return_state(std::string_view target) {
  std::size_t q = target.find('?');
  std::size_t hash = target.find('#');
  // A '#' before the first '?' means the query would sit in the fragment, so there is no state.
  if (q == std::string_view::npos || (hash != std::string_view::npos && hash < q)) return std::nullopt;
  std::string_view query = target.substr(q + 1, hash == std::string_view::npos ? std::string_view::npos : hash - q - 1);
  std::optional<std::string> found;
  while (true) {
    std::size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    if (!pair.empty()) {
      std::size_t eq = pair.find('=');
      if (form_decode(pair.substr(0, eq)) == "state") {
        // A repeated "state" key makes the result nullopt; a key without '=' yields an empty
        // state. "/cb?state=a%2Bb&x=1" yields "a+b".
        if (found) return std::nullopt;
        found = eq == std::string_view::npos ? std::string() : form_decode(pair.substr(eq + 1));
      }
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return found;
}

}  // namespace tallyvine::shell
