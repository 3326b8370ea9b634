// The deep-link facility: the URLs with a configured scheme that the process
// was started with, or that a later launch handed over.
#include "../core/call.hpp"

namespace tallyvine::shell::facilities {

void deep_link_get_current(OperationCall& call) {
  auto urls = call.shell.current();
  if (urls.empty()) return call.ok();
  Json::array_t list(urls.begin(), urls.end());
  call.ok(Json(std::move(list)));
}

}  // namespace tallyvine::shell::facilities
