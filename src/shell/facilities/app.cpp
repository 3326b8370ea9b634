// The application-information facility.
#include "../core/call.hpp"

namespace tallyvine::shell::facilities {

// Always answers "deb"; nothing here checks how the program was installed.
void app_bundle_type(OperationCall& call) { call.ok("deb"); }
void app_identifier(OperationCall& call) { call.ok(call.shell.context().config.identity.identifier); }
void app_version(OperationCall& call) { call.ok(call.shell.context().config.identity.version); }
// The backend's web engine version, as "major.minor.micro" text.
void app_shell_version(OperationCall& call) { call.ok(call.shell.engine_version()); }
// Always true, whatever the backend.
void app_supports_multiple_windows(OperationCall& call) { call.ok(true); }

}  // namespace tallyvine::shell::facilities
