// The deep-link facility: the URLs with a configured scheme that the process
// was started with, or that a later launch handed over, and the start of a
// sign-in whose return comes back through the URL scheme or the loopback server.
#include "../core/call.hpp"

namespace tallyvine::shell::facilities {

void deep_link_get_current(OperationCall& call) {
  auto urls = call.shell.current();
  if (urls.empty()) return call.ok();
  Json::array_t list(urls.begin(), urls.end());
  call.ok(Json(std::move(list)));
}

// {via: "url-scheme" | "loopback"} -> the state the return address must carry.
// Only local pages are granted this, so no hosted or foreign page can make a
// return that the shell would act on.
void deep_link_begin_sign_in(OperationCall& call) {
  const Json* via = call.args.is_object() && call.args.contains("via") ? &call.args["via"] : nullptr;
  if (!via || !via->is_string()) return call.error("deep_link.begin_sign_in needs via");
  const auto& name = via->get_ref<const std::string&>();
  if (name == "url-scheme") return call.ok(Json(call.shell.begin_sign_in(SignInReturn::url_scheme)));
  if (name == "loopback") return call.ok(Json(call.shell.begin_sign_in(SignInReturn::loopback)));
  call.error("deep_link.begin_sign_in: via must be \"url-scheme\" or \"loopback\"");
}

}  // namespace tallyvine::shell::facilities
