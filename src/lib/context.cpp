/*
 * Builds the application context from the compiled configuration, the embedded bundle, and a
 * default icon whose bytes lie between two linked-in symbols.
 */
#include "context.hpp"

#include <tallyvine/bundle/bundle.hpp>
#include <tallyvine/lib/config.hpp>

extern "C" const unsigned char tallyvine_default_icon[];
extern "C" const unsigned char tallyvine_default_icon_end[];

namespace tallyvine::lib {

shell::Context build_context() {
  shell::Context c;
  c.config = configuration();
  c.bundle = &bundle::embedded();
  // The icon's length is the distance from the start symbol to the end symbol, so the two must
  // bound one contiguous block.
  c.default_icon_png =
      std::span<const std::byte>(reinterpret_cast<const std::byte*>(tallyvine_default_icon),
                                 static_cast<std::size_t>(tallyvine_default_icon_end - tallyvine_default_icon));
  return c;
}

}  // namespace tallyvine::lib
