#include "folders.hpp"

#include <glib.h>
#include <utility>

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

std::string folder_path(KnownFolder folder, const UserFolders& f) {
  const std::string& home = f.home;
  switch (folder) {
    case KnownFolder::home: return home;
    case KnownFolder::desktop: return f.desktop.value_or(home + "/Desktop");
    case KnownFolder::documents: return f.documents.value_or(home + "/Documents");
    case KnownFolder::downloads: return f.downloads.value_or(home + "/Downloads");
    case KnownFolder::pictures: return f.pictures.value_or(home + "/Pictures");
    case KnownFolder::music: return f.music.value_or(home + "/Music");
    case KnownFolder::videos: return f.videos.value_or(home + "/Videos");
    case KnownFolder::temp: return f.temp;
    case KnownFolder::config: return f.config;
    case KnownFolder::data: return f.data;
    case KnownFolder::cache: return f.cache;
  }
  return {};
}

std::optional<std::string> known_folder(std::string_view name, const UserFolders& f) {
  static constexpr std::pair<std::string_view, KnownFolder> names[] = {
      {"home", KnownFolder::home},          {"desktop", KnownFolder::desktop},  {"document", KnownFolder::documents},
      {"download", KnownFolder::downloads}, {"picture", KnownFolder::pictures}, {"audio", KnownFolder::music},
      {"video", KnownFolder::videos},       {"temp", KnownFolder::temp},        {"config", KnownFolder::config},
      {"data", KnownFolder::data},          {"cache", KnownFolder::cache},
  };
  for (const auto& [known, folder] : names) {
    if (name == known) return folder_path(folder, f);
  }
  return std::nullopt;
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
