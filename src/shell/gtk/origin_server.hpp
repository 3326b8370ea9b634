#pragma once
// The local app origin: a SoupServer on 127.0.0.1 on a thread of its own, so
// that decompressing a large asset never stalls the window.
#include <tallyvine/shell/config.hpp>
#include <tallyvine/shell/result.hpp>

namespace tallyvine::shell::gtk {

Result<void> start_origin_server(const Context& context);

}  // namespace tallyvine::shell::gtk
