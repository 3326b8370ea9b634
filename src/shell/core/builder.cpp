// The builder: the facilities in their fixed order, the commands, the menu
// listener and the setup sequence, and this process's invoke key.
#include <tallyvine/shell/builder.hpp>

#include "../random.hpp"
#include "shell.hpp"

namespace tallyvine::shell {

std::string_view facility_name(FacilityKind kind) {
  switch (kind) {
    case FacilityKind::single_instance: return "single instance";
    case FacilityKind::opener: return "open with the default handler";
    case FacilityKind::http_client: return "HTTP client";
    case FacilityKind::process: return "process control";
    case FacilityKind::dialogs: return "native dialogs";
    case FacilityKind::file_system: return "file system";
    case FacilityKind::notifications: return "notifications";
    case FacilityKind::deep_links: return "deep links";
    case FacilityKind::updater: return "updater";
  }
  return "unknown";
}

Facility single_instance(SecondInstanceFn on_second_launch) {
  return Facility{FacilityKind::single_instance, std::move(on_second_launch)};
}
Facility facility(FacilityKind kind) { return Facility{kind, {}}; }

struct Builder::State {
  core::Parts parts;
  std::string error;
};

Builder::Builder() : state_(std::make_unique<State>()) { state_->parts.key = random_hex(32, "the invoke key"); }
Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;

Builder& Builder::install(Facility f) {
  const auto expected = static_cast<FacilityKind>(state_->parts.facilities.size());
  if (state_->error.empty() && (state_->parts.facilities.size() >= facility_count || f.kind != expected))
    state_->error = "the " + std::string(facility_name(f.kind)) + " facility was installed out of order";
  state_->parts.facilities.push_back(std::move(f));
  return *this;
}

Builder& Builder::commands(std::vector<Command> commands) {
  state_->parts.commands = std::move(commands);
  return *this;
}

Builder& Builder::menu_listener(MenuListener listener) {
  state_->parts.menu_listener = std::move(listener);
  return *this;
}

Builder& Builder::setup(SetupFn setup) {
  state_->parts.setup = std::move(setup);
  return *this;
}

const std::string& Builder::invoke_key() const { return state_->parts.key; }

Result<std::unique_ptr<Application>> Builder::build(Context context, LaunchOptions options) && {
  if (!state_->error.empty()) return fail(state_->error);
  if (state_->parts.facilities.size() != facility_count)
    return fail("all nine facilities must be installed before building the application");
  // Facilities initialise in registration order: the backend's first step is
  // the single-instance check.
  return core::make_application(std::move(state_->parts), std::move(context), std::move(options));
}

}  // namespace tallyvine::shell
