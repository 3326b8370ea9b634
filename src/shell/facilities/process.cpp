// The process-control facility. The page's call is answered before the loop
// ends.
#include "../core/call.hpp"

namespace tallyvine::shell::facilities {

void process_exit(OperationCall& call) {
  const int code = static_cast<int>(number_at(call.args, "code").value_or(0));
  call.ok();
  call.shell.exit(code);
}

void process_restart(OperationCall& call) {
  call.ok();
  call.shell.restart();
}

}  // namespace tallyvine::shell::facilities
