#pragma once
// Deep links: the application's own URL scheme, tallyvine. Its one use is the
// return of a web sign-in, tallyvine://auth/callback followed by a query or a
// fragment, which brings the main window forward on /auth/callback. Also the
// start-URL rule, the second-launch handling and the per-user registration of
// the scheme with the desktop.
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tallyvine/integrations/host.hpp"

namespace tallyvine::integrations::deep_links {

inline constexpr std::string_view scheme = "tallyvine";
inline constexpr std::string_view callback_prefix = "tallyvine://auth/callback";
inline constexpr std::string_view callback_path = "/auth/callback";
inline constexpr std::string_view app_identifier = "com.orvex.tallyvine";
inline constexpr std::string_view desktop_id = "com.orvex.tallyvine.desktop";
inline constexpr std::string_view scheme_mime_type = "x-scheme-handler/tallyvine";

// The text as a URL in the parser's normal form (scheme in lower case, tabs and
// line breaks removed, spaces and other characters a URL may not hold
// percent-encoded) when it parses as an absolute URL; nullopt otherwise.
std::optional<std::string> parse_url(std::string_view text);

// The start URL: when argv is exactly the program and one argument, and that
// argument parses as a URL of a scheme in `schemes`, that URL in normal form.
std::optional<std::string> start_url(std::span<const std::string> argv,
                                     std::span<const std::string_view> schemes = std::span(&scheme, 1));

// The local path a URL navigates to: "/auth/callback" followed by what comes
// after the callback prefix, when the trimmed text begins with the prefix and
// the rest is empty or begins with "?" or "#".
std::optional<std::string> callback_target(std::string_view url);

// The deep-link handler: callback navigation for a callback URL, nothing at
// all for any other text. User-interface thread.
void handle_deep_link(Host& host, std::string_view url);

// What the shell's deep-link facility keeps: the current URLs (the start URL,
// replaced by the URL of each matching second launch) and the URL-open
// listeners. The shell may use it as its facility or mirror it.
class DeepLinkFacility {
 public:
  using Listener = std::function<void(const std::vector<std::string>& urls)>;
  explicit DeepLinkFacility(std::optional<std::string> start = std::nullopt);

  const std::vector<std::string>& current() const { return current_; }
  void on_open_url(Listener listener) { listeners_.push_back(std::move(listener)); }
  // A second launch's argument list: when it matches the start-URL rule, the
  // URL becomes the current one and the listeners hear of it.
  void examine_second_launch(std::span<const std::string> argv);

 private:
  std::vector<std::string> current_;
  std::vector<Listener> listeners_;
};

// The setup step, in its order: registers the URL-open listener, runs the
// handler for the facility's current URLs, then registers the scheme for this
// user. A registration failure is returned and is fatal to setup.
std::expected<void, std::string> startup(Host& host, DeepLinkFacility& facility,
                                         const std::filesystem::path& executable);

// The second-launch callback: first the facility examines the argument list
// (its listener runs the handler for a start URL), then every argument,
// program path included, goes to the handler in order. The working folder is
// not used. A sign-in URL therefore navigates twice.
void on_second_launch(Host& host, DeepLinkFacility& facility, std::span<const std::string> argv,
                      std::string_view working_directory);

// Step 2 of the second-launch callback alone: every argument, program path
// included, to the handler in order. For a shell whose own deep-link facility
// examines the arguments and notifies its listeners; it must do that before
// this runs.
void handle_launch_arguments(Host& host, std::span<const std::string> argv);

// The running program's full path.
std::optional<std::filesystem::path> current_executable();

// One argument of a desktop entry's Exec key, quoted when it needs to be and
// escaped for the key's value.
std::string exec_argument(std::string_view arg);

// The desktop entry that registers the program for the scheme.
std::string desktop_entry(const std::filesystem::path& executable);

// mimeapps.list text with `mime_type` set to `desktop_file` under
// [Default Applications], every other line kept; the same edit as
// `xdg-mime default`.
std::string set_default_application(std::string_view mimeapps, std::string_view mime_type,
                                     std::string_view desktop_file);

struct XdgFolders {
  std::filesystem::path data_home;    // $XDG_DATA_HOME or ~/.local/share
  std::filesystem::path config_home;  // $XDG_CONFIG_HOME or ~/.config
};
// The folders from the environment; nullopt when no home folder can be found.
std::optional<XdgFolders> xdg_folders();

// Writes <data_home>/applications/com.orvex.tallyvine.desktop and makes it the
// default for x-scheme-handler/tallyvine in <config_home>/mimeapps.list. Each
// file is replaced by rename, so a crash never leaves half a file. Returns the
// system's error text on failure.
std::expected<void, std::string> register_scheme(const std::filesystem::path& executable, const XdgFolders& folders);
std::expected<void, std::string> register_scheme(const std::filesystem::path& executable);

}  // namespace tallyvine::integrations::deep_links
