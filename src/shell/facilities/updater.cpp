// The updater facility. An update is named by the handle the check gave,
// never by an address: the page cannot make the updater fetch or install
// anything the feed did not offer. Progress goes to the shell event the page
// names, in the caller's window only.
#include <tallyvine/updater/feed.hpp>
#include <tallyvine/updater/updater.hpp>

#include "../core/call.hpp"

namespace tallyvine::shell::facilities {

// The feed entry reaches the page as a value; the feed is held to the same
// nesting as page-call arguments so that parsing it here cannot fail on depth.
static_assert(updater::max_feed_depth == max_json_depth);

namespace {

CommandResult failed(const updater::Error& e) { return std::unexpected(e.message); }

std::optional<std::uint64_t> update_id(const Json& args) {
  const Json* id = member(args, "id");
  if (!id || !id->is_number_unsigned()) return std::nullopt;
  return id->get<std::uint64_t>();
}

updater::ProgressEvents progress_to(core::Shell& shell, Window& w, const Json& args) {
  auto event = string_at(args, "event");
  if (!event || event->empty()) return {};
  const std::string label(w.label());
  auto send = [&shell, label, name = *event](Json payload) {
    shell.deliver(Event{name, std::move(payload), label}, label);
  };
  updater::ProgressEvents events;
  events.started = [send](std::optional<std::uint64_t> total) {
    send(Json{{"event", "Started"}, {"data", {{"contentLength", total ? Json(*total) : Json()}}}});
  };
  events.progress = [send](std::uint64_t chunk) {
    send(Json{{"event", "Progress"}, {"data", {{"chunkLength", chunk}}}});
  };
  events.finished = [send] { send(Json{{"event", "Finished"}}); };
  return events;
}

// The handle the call names, or the call fails and nullopt comes back.
std::optional<std::uint64_t> handle_of(OperationCall& call, std::string_view op) {
  auto id = update_id(call.args);
  if (!id) call.error("updater." + std::string(op) + " needs the id of an update that a check offered");
  return id;
}

auto finish(OperationCall& call) {
  return
      [done = std::move(call.done)](updater::Result<void> r) { done(r ? CommandResult(Json()) : failed(r.error())); };
}

}  // namespace

void updater_check(OperationCall& call) {
  call.shell.updater().check([done = std::move(call.done)](updater::Result<std::optional<updater::UpdateHandle>> r) {
    if (!r) return done(failed(r.error()));
    if (!*r) return done(Json());
    const auto& u = **r;
    done(Json{{"id", u.id},
              {"version", u.version},
              {"currentVersion", u.current_version},
              {"date", u.date},
              {"body", u.notes},
              {"rawJson", parse_json(u.raw_json).value_or(Json::object())}});
  });
}

void updater_download(OperationCall& call) {
  auto id = handle_of(call, "download");
  if (!id) return;
  call.shell.updater().download(*id, progress_to(call.shell, call.window, call.args), finish(call));
}

void updater_download_and_install(OperationCall& call) {
  auto id = handle_of(call, "download_and_install");
  if (!id) return;
  call.shell.updater().download_and_install(*id, progress_to(call.shell, call.window, call.args), finish(call));
}

void updater_install(OperationCall& call) {
  auto id = handle_of(call, "install");
  if (!id) return;
  call.shell.updater().install(*id, finish(call));
}

}  // namespace tallyvine::shell::facilities
