#pragma once
// Assembles the application: the nine facilities in their fixed order, the
// command dispatcher, the global menu listener and the setup sequence. Creating
// a Builder draws this process's invoke key.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <tallyvine/shell/app.hpp>
#include <tallyvine/shell/config.hpp>
#include <tallyvine/shell/json.hpp>
#include <tallyvine/shell/result.hpp>

namespace tallyvine::shell {

// The facilities in the order they must be installed (and initialise).
enum class FacilityKind {
  single_instance,
  opener,
  http_client,
  process,
  dialogs,
  file_system,
  notifications,
  deep_links,
  updater,
};
inline constexpr int facility_count = 9;
std::string_view facility_name(FacilityKind kind);

// What a second launch hands to the running instance.
struct SecondLaunch {
  std::vector<std::string> argv;  // argv[0] included
  std::string cwd;
};
using SecondInstanceFn = std::function<void(App&, const SecondLaunch&)>;

struct Facility {
  FacilityKind kind;
  SecondInstanceFn second_instance;  // single instance only
};
Facility single_instance(SecondInstanceFn on_second_launch);
Facility facility(FacilityKind kind);  // the eight without settings in code

// An application command: a page call by name with a JSON argument object.
// `done` must be called exactly once, on the UI thread; the page's call
// resolves with the value or fails with the text.
using CommandResult = std::expected<Json, std::string>;
using CommandDone = std::function<void(CommandResult)>;
using CommandFn = std::function<void(App&, const Json& args, CommandDone done)>;
struct Command {
  std::string name;
  CommandFn run;
};

using MenuListener = std::function<void(App&, std::string_view id)>;
using SetupFn = std::function<Result<void>(App&)>;

// Start-up options read from the command line by the entry.
struct LaunchOptions {
  std::vector<std::string> argv;  // the whole command line, argv[0] included
  bool automation = false;        // allow WebDriver to control the main window
  bool development = false;       // front-end from the development server
};

class Application {
 public:
  virtual ~Application() = default;
  // When another instance already runs, hands it the command line and returns
  // its answer without creating any window. Otherwise runs the event loop and
  // returns the process exit code; when the loop is ready the windows of the
  // configuration are created and the setup sequence runs.
  virtual int run() = 0;
};

class Builder {
 public:
  Builder();
  ~Builder();
  Builder(Builder&&) noexcept;
  Builder& operator=(Builder&&) noexcept;

  // Facilities must come in FacilityKind order, each once; build() fails otherwise.
  Builder& install(Facility facility);
  Builder& commands(std::vector<Command> commands);
  Builder& menu_listener(MenuListener listener);
  Builder& setup(SetupFn setup);

  // Initialises the facilities in order: the single-instance check runs first.
  // In the first instance it then binds the local origin; failing to bind is
  // an error.
  Result<std::unique_ptr<Application>> build(Context context, LaunchOptions options) &&;

  // The invoke key, for tests of the assembly only.
  const std::string& invoke_key() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tallyvine::shell
