#pragma once
// The Host of the running program: the thin adapter over the shell's App and
// its main window that the integrations act through.
#include <tallyvine/shell/app.hpp>

#include "tallyvine/integrations/host.hpp"

namespace tallyvine::integrations {

// The Host over `app`. There is one application per process, and the loopback
// thread may post to it until the process ends, so the host is made on the
// first call and lives as long as the process; later calls return it.
Host& shell_host(shell::App& app);

}  // namespace tallyvine::integrations
