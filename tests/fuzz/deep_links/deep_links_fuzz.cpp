// Feeds arbitrary text, as a launch argument and as a mimeapps.list, to the
// deep-link rules: the URL parser's normal form, the start-URL rule, the
// callback matcher with the script it produces, the desktop entry and the
// mimeapps.list edit. Each check is a property the rest of the program relies
// on; any break aborts.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <tallyvine/shell/deep_links.hpp>
#include <tallyvine/shell/sign_in.hpp>

#include "tallyvine/integrations/deep_links.hpp"
#include "tallyvine/integrations/page_events.hpp"
#include "tallyvine/platform/unicode.hpp"

namespace {

namespace dl = tallyvine::shell::deep_links;
namespace idl = tallyvine::integrations::deep_links;
namespace unicode = tallyvine::platform::unicode;

constexpr std::string_view schemes[] = {"tallyvine"};
const tallyvine::shell::Identity identity{.product_name = "Tallyvine",
                                          .version = "1.0.0",
                                          .identifier = "com.orvex.tallyvine",
                                          .authors = "",
                                          .description = "Tallyvine",
                                          .maker_short_name = ""};

std::size_t lines(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

void check_url_rules(const std::string& arg) {
  // The normal form is printable ASCII, keeps its scheme in lower case and is
  // its own normal form.
  const auto url = dl::parse_url(arg);
  if (url) {
    for (char c : *url)
      if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f) std::abort();
    for (char c : url->substr(0, url->find(':')))
      if (c >= 'A' && c <= 'Z') std::abort();
    if (dl::parse_url(*url) != url) std::abort();
  }
  // The start URL is that normal form, of our scheme only.
  const std::string argv[] = {"/opt/tallyvine/tallyvine", arg};
  const auto start = dl::start_url(argv, schemes);
  if (start && (start != url || !start->starts_with("tallyvine:"))) std::abort();
}

void check_callback(const std::string& arg) {
  // A callback target is the callback path, alone or followed by a query or a
  // fragment, in UTF-8; its destination on a foreign page is the local origin
  // followed by exactly that text, and its state is read from the query only.
  const auto target = idl::callback_target(arg);
  if (!target) return;
  if (!target->starts_with(idl::callback_path) || !unicode::is_valid(*target)) std::abort();
  const std::string_view rest = std::string_view(*target).substr(idl::callback_path.size());
  if (!rest.empty() && rest.front() != '?' && rest.front() != '#') std::abort();
  constexpr std::string_view local = "http://127.0.0.1:17600";
  const std::string destination = tallyvine::integrations::page_events::callback_destination("about:blank", *target,
                                                                                             local, "");
  if (destination != std::string(local) + *target) std::abort();
  if (tallyvine::shell::return_state(*target) && target->find('?') > target->find('#')) std::abort();
}

void check_registration_files(const std::string& text) {
  // Whatever the executable's path holds, the desktop entry keeps its lines:
  // no key can be slipped in through the path.
  if (lines(dl::desktop_entry(text, identity, schemes)) != lines(dl::desktop_entry("/x", identity, schemes)))
    std::abort();
  // The mimeapps.list edit sets the default and is stable: a second start
  // changes nothing.
  constexpr std::string_view type = "x-scheme-handler/tallyvine", desktop = "com.orvex.tallyvine.desktop";
  const std::string once = dl::set_default_application(text, type, desktop);
  if (once.find("x-scheme-handler/tallyvine=com.orvex.tallyvine.desktop\n") == std::string::npos) std::abort();
  if (dl::set_default_application(once, type, desktop) != once) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  check_url_rules(text);
  check_callback(text);
  check_registration_files(text);
  return 0;
}
