#include "folders.hpp"

#include <glib.h>

namespace tallyvine::shell::core {

namespace {

std::optional<std::string> special(GUserDirectory d) {
  const char* p = g_get_user_special_dir(d);
  if (p) return std::string(p);
  return std::nullopt;
}

}  // namespace

UserFolders user_folders() {
  return UserFolders{
      .home = g_get_home_dir(),
      .desktop = special(G_USER_DIRECTORY_DESKTOP),
      .documents = special(G_USER_DIRECTORY_DOCUMENTS),
      .downloads = special(G_USER_DIRECTORY_DOWNLOAD),
      .pictures = special(G_USER_DIRECTORY_PICTURES),
      .music = special(G_USER_DIRECTORY_MUSIC),
      .videos = special(G_USER_DIRECTORY_VIDEOS),
      .temp = g_get_tmp_dir(),
      .config = g_get_user_config_dir(),
      .data = g_get_user_data_dir(),
      .cache = g_get_user_cache_dir(),
  };
}

std::optional<std::string> known_folder(std::string_view name, const UserFolders& f) {
  const std::string& home = f.home;
  if (name == "home") return home;
  if (name == "desktop") return f.desktop.value_or(home + "/Desktop");
  if (name == "document") return f.documents.value_or(home + "/Documents");
  if (name == "download") return f.downloads.value_or(home + "/Downloads");
  if (name == "picture") return f.pictures.value_or(home + "/Pictures");
  if (name == "audio") return f.music.value_or(home + "/Music");
  if (name == "video") return f.videos.value_or(home + "/Videos");
  if (name == "temp") return f.temp;
  if (name == "config") return f.config;
  if (name == "data") return f.data;
  if (name == "cache") return f.cache;
  return std::nullopt;
}

std::string folder_path(KnownFolder folder, const UserFolders& f) {
  switch (folder) {
    case KnownFolder::desktop: return *known_folder("desktop", f);
    case KnownFolder::downloads: return *known_folder("download", f);
    case KnownFolder::documents: return *known_folder("document", f);
    case KnownFolder::home: return *known_folder("home", f);
    case KnownFolder::temp: return *known_folder("temp", f);
    case KnownFolder::config: return *known_folder("config", f);
    case KnownFolder::data: return *known_folder("data", f);
    case KnownFolder::cache: return *known_folder("cache", f);
    case KnownFolder::pictures: return *known_folder("picture", f);
    case KnownFolder::music: return *known_folder("audio", f);
    case KnownFolder::videos: return *known_folder("video", f);
  }
  return {};
}

std::vector<std::string> scope_roots(std::span<const std::string> resolved_folders, std::string_view home) {
  std::vector<std::string> roots;
  for (const std::string& root : resolved_folders) {
    if (root.empty() || root == "/" || home.empty()) continue;
    if (home == root || (home.starts_with(root) && home.size() > root.size() && home[root.size()] == '/')) continue;
    roots.push_back(root);
  }
  return roots;
}

std::optional<std::string> below(std::string_view root, std::string_view path) {
  if (path.size() <= root.size() + 1 || !path.starts_with(root) || path[root.size()] != '/') return std::nullopt;
  return std::string(path.substr(root.size() + 1));
}

}  // namespace tallyvine::shell::core
