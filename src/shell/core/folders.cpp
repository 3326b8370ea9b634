#include "folders.hpp"

#ifdef _WIN32
#include <windows.h>
// After windows.h, whose types they use.
#include <knownfolders.h>
#include <shlobj.h>
#else
#include <glib.h>
#endif
#include <utility>

namespace tallyvine::shell::core {

namespace {

#ifdef _WIN32

// UTF-8 with forward slashes, the form every path of the core has; Windows
// takes either separator.
std::string utf8_path(const wchar_t* path) {
  const int wide = static_cast<int>(wcslen(path));
  const int size = WideCharToMultiByte(CP_UTF8, 0, path, wide, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, path, wide, out.data(), size, nullptr, nullptr);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

std::optional<std::string> known(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::optional<std::string> out;
  // The folder is not created: a page may name it, but nothing is made for it.
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path))) out = utf8_path(path);
  CoTaskMemFree(path);
  return out;
}

std::string temp_folder() {
  wchar_t path[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, path);
  if (n == 0 || n > MAX_PATH) return {};
  std::string out = utf8_path(path);
  if (out.size() > 3 && out.ends_with('/')) out.pop_back();
  return out;
}

#else

std::optional<std::string> special(GUserDirectory d) {
  const char* p = g_get_user_special_dir(d);
  if (p) return std::string(p);
  return std::nullopt;
}

#endif

}  // namespace

#ifdef _WIN32

// The Windows known folders: the profile for home, the roaming application
// data for configuration and data (the folder that follows the user, as
// window-state.json does), the local application data for caches.
UserFolders user_folders() {
  return UserFolders{
      .home = known(FOLDERID_Profile).value_or(""),
      .desktop = known(FOLDERID_Desktop),
      .documents = known(FOLDERID_Documents),
      .downloads = known(FOLDERID_Downloads),
      .pictures = known(FOLDERID_Pictures),
      .music = known(FOLDERID_Music),
      .videos = known(FOLDERID_Videos),
      .temp = temp_folder(),
      .config = known(FOLDERID_RoamingAppData).value_or(""),
      .data = known(FOLDERID_RoamingAppData).value_or(""),
      .cache = known(FOLDERID_LocalAppData).value_or(""),
  };
}

#else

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

#endif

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
