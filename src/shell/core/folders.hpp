#pragma once
// The folders pages can name, and the file-write scope built from them. Plain
// functions over the user's folders as given, so the mapping and the scope
// rules are tested on their own; user_folders() reads the real ones.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tallyvine/shell/config.hpp>

namespace tallyvine::shell::core {

struct UserFolders {
  std::string home;
  // The XDG user directories; nullopt when the user has none configured.
  std::optional<std::string> desktop, documents, downloads, pictures, music, videos;
  std::string temp, config, data, cache;
};

// The folders of this user: the XDG folders from GLib on Linux, the known
// folders of the shell on Windows.
UserFolders user_folders();

// The folder a page names ("home", "desktop", "document", "download",
// "picture", "audio", "video", "temp", "config", "data", "cache"); a missing
// XDG user directory falls back to its usual name below the home folder.
// nullopt for any other name.
std::optional<std::string> known_folder(std::string_view name, const UserFolders& folders);

// The folder of the configuration's file-write scope.
std::string folder_path(KnownFolder folder, const UserFolders& folders);

// The roots of the file-write scope, given each scope folder and the home
// folder as they resolve on disk. A folder that resolves to nothing, to "/",
// or to the home folder or above it is no scope at all: xdg-user-dirs points a
// deleted Desktop, Documents or Downloads at $HOME, and a scope of $HOME would
// make ~/.bashrc and ~/.config/autostart writable by a page. Without a home
// folder there is no scope.
std::vector<std::string> scope_roots(std::span<const std::string> resolved_folders, std::string_view resolved_home);

// The part of `path` strictly below `root`, or nullopt when it is not below it.
std::optional<std::string> below(std::string_view root, std::string_view path);

}  // namespace tallyvine::shell::core
