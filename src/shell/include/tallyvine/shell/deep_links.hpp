#pragma once
// The deep-link facility's platform-neutral rules: which launch arguments are a
// URL of a registered scheme (the start-URL rule), and the freedesktop form of
// the per-user scheme registration. No GTK here, so the rules stay testable
// on their own; the backend supplies the executable and the XDG folders.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tallyvine/shell/config.hpp>
#include <tallyvine/shell/result.hpp>

namespace tallyvine::shell::deep_links {

// The text as a URL in the parser's normal form (scheme in lower case, tabs and
// line breaks removed, spaces and other characters a URL may not hold
// percent-encoded) when it parses as an absolute URL; nullopt otherwise.
std::optional<std::string> parse_url(std::string_view text);

// The start URL: when argv is exactly the program and one argument, and that
// argument parses as a URL of a scheme in `schemes`, that URL in normal form.
std::optional<std::string> start_url(std::span<const std::string> argv, std::span<const std::string_view> schemes);

// The launch's argument list as the start-URL rule sees it: the shell's own
// switches (--automation, --dev) are the shell's, not the program's, and are
// left out; the program path and every other argument stay in order.
std::vector<std::string> program_arguments(std::span<const std::string> argv);

// One argument of a desktop entry's Exec key, quoted when it needs to be and
// escaped for the key's value.
std::string exec_argument(std::string_view arg);

// The desktop entry's file name: the identifier plus ".desktop".
std::string desktop_file_name(const Identity& identity);

// The desktop entry that registers `executable` for every scheme of `schemes`.
std::string desktop_entry(const std::filesystem::path& executable, const Identity& identity,
                          std::span<const std::string_view> schemes);

// mimeapps.list text with `mime_type` set to `desktop_file` under
// [Default Applications], every other line kept; the same edit as
// `xdg-mime default`.
std::string set_default_application(std::string_view mimeapps, std::string_view mime_type,
                                    std::string_view desktop_file);

#ifndef _WIN32
// The XDG registration is Linux's; the Windows build registers the scheme in
// the user's registry instead.
struct XdgFolders {
  std::filesystem::path data_home;    // $XDG_DATA_HOME or ~/.local/share
  std::filesystem::path config_home;  // $XDG_CONFIG_HOME or ~/.config
};

// Writes <data_home>/applications/<identifier>.desktop and makes it the default
// for x-scheme-handler/<scheme> of every scheme in <config_home>/mimeapps.list.
// Each file is replaced by rename, so a crash never leaves half a file; a file
// that is a symbolic link is written through the link (the rename lands on its
// final target), so the link stays. The error carries the system's
// description of what failed.
Result<void> register_schemes(const std::filesystem::path& executable, const Identity& identity,
                              std::span<const std::string_view> schemes, const XdgFolders& folders);
#endif

}  // namespace tallyvine::shell::deep_links
