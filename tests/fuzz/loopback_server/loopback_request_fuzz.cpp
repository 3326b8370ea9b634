// Feeds arbitrary bytes, as one read of a connection, to the callback server's
// request rule. An accepted target must be valid UTF-8 and be the callback
// path, alone or followed by a query; the answer is one of the two responses.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tallyvine/integrations/loopback_server.hpp"
#include "tallyvine/platform/unicode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace ls = tallyvine::integrations::loopback_server;
  if (size > ls::read_size) return 0;
  std::string_view request(reinterpret_cast<const char*>(data), size);
  auto target = ls::callback_target(request);
  if (target) {
    if (!tallyvine::platform::unicode::is_valid(*target)) std::abort();
    if (*target != "/auth/callback" && !target->starts_with("/auth/callback?")) std::abort();
  }
  bool called = false;
  auto answer = ls::respond(request, [&](const std::string& t) { called = (t == target.value_or("")); });
  if (answer != (target ? ls::success_response : ls::rejection_response) || called != target.has_value()) std::abort();
  return 0;
}
