#pragma once
// Assembles the application context from the compiled configuration, the
// embedded bundle and the default window icon.
#include <tallyvine/shell/config.hpp>

namespace tallyvine::lib {

shell::Context build_context();

}  // namespace tallyvine::lib
