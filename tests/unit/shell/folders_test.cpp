// The folders pages can name and the file-write scope built from them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/folders.hpp"

namespace {

using tallyvine::shell::KnownFolder;
namespace core = tallyvine::shell::core;

core::UserFolders configured() {
  return core::UserFolders{
      .home = "/home/ana",
      .desktop = "/home/ana/Escritorio",
      .documents = "/data/ana/Documentos",
      .downloads = "/home/ana/Descargas",
      .pictures = "/home/ana/Imágenes",
      .music = "/home/ana/Música",
      .videos = "/home/ana/Vídeos",
      .temp = "/tmp",
      .config = "/home/ana/.config",
      .data = "/home/ana/.local/share",
      .cache = "/home/ana/.cache",
  };
}

core::UserFolders unconfigured() {
  core::UserFolders f = configured();
  f.desktop = f.documents = f.downloads = f.pictures = f.music = f.videos = std::nullopt;
  return f;
}

TEST(KnownFolders, NamesPagesUse) {
  struct Case {
    const char* name;
    std::optional<std::string> with_user_dirs;
    std::optional<std::string> without_user_dirs;
  };
  const Case cases[] = {
      {"home", "/home/ana", "/home/ana"},
      {"desktop", "/home/ana/Escritorio", "/home/ana/Desktop"},
      {"document", "/data/ana/Documentos", "/home/ana/Documents"},
      {"download", "/home/ana/Descargas", "/home/ana/Downloads"},
      {"picture", "/home/ana/Imágenes", "/home/ana/Pictures"},
      {"audio", "/home/ana/Música", "/home/ana/Music"},
      {"video", "/home/ana/Vídeos", "/home/ana/Videos"},
      {"temp", "/tmp", "/tmp"},
      {"config", "/home/ana/.config", "/home/ana/.config"},
      {"data", "/home/ana/.local/share", "/home/ana/.local/share"},
      {"cache", "/home/ana/.cache", "/home/ana/.cache"},
      {"documents", std::nullopt, std::nullopt},
      {"Home", std::nullopt, std::nullopt},
      {"app_data", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(core::known_folder(c.name, configured()), c.with_user_dirs) << c.name;
    EXPECT_EQ(core::known_folder(c.name, unconfigured()), c.without_user_dirs) << c.name;
  }
}

TEST(KnownFolders, ScopeFoldersMapToTheirUserDirectories) {
  struct Case {
    KnownFolder folder;
    const char* path;
  };
  const Case cases[] = {
      {KnownFolder::desktop, "/home/ana/Escritorio"},
      {KnownFolder::downloads, "/home/ana/Descargas"},
      {KnownFolder::documents, "/data/ana/Documentos"},
      {KnownFolder::home, "/home/ana"},
      {KnownFolder::temp, "/tmp"},
      {KnownFolder::config, "/home/ana/.config"},
      {KnownFolder::data, "/home/ana/.local/share"},
      {KnownFolder::cache, "/home/ana/.cache"},
      {KnownFolder::pictures, "/home/ana/Imágenes"},
      {KnownFolder::music, "/home/ana/Música"},
      {KnownFolder::videos, "/home/ana/Vídeos"},
  };
  for (const auto& c : cases) EXPECT_EQ(core::folder_path(c.folder, configured()), c.path) << c.path;
}

TEST(FileWriteScope, FoldersAtOrAboveHomeAreNoScope) {
  struct Case {
    const char* name;
    std::vector<std::string> resolved;
    std::string home;
    std::vector<std::string> roots;
  };
  const Case cases[] = {
      {"user folders below home",
       {"/home/ana/Desktop", "/home/ana/Downloads"},
       "/home/ana",
       {"/home/ana/Desktop", "/home/ana/Downloads"}},
      {"a folder on another disk", {"/data/ana/Documents"}, "/home/ana", {"/data/ana/Documents"}},
      {"a deleted folder pointed at home", {"/home/ana", "/home/ana/Downloads"}, "/home/ana", {"/home/ana/Downloads"}},
      {"a folder above home", {"/home", "/home/ana/Desktop"}, "/home/ana", {"/home/ana/Desktop"}},
      {"the root", {"/"}, "/home/ana", {}},
      {"a folder that does not resolve", {"", "/home/ana/Desktop"}, "/home/ana", {"/home/ana/Desktop"}},
      {"a sibling sharing the home's prefix", {"/home/an"}, "/home/ana", {"/home/an"}},
      {"no home folder", {"/home/ana/Desktop"}, "", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(core::scope_roots(c.resolved, c.home), c.roots) << c.name;
}

TEST(FileWriteScope, PathsBelowARoot) {
  struct Case {
    const char* root;
    const char* path;
    std::optional<std::string> relative;
  };
  const Case cases[] = {
      {"/home/ana/Desktop", "/home/ana/Desktop/a.txt", "a.txt"},
      {"/home/ana/Desktop", "/home/ana/Desktop/sub/a.txt", "sub/a.txt"},
      {"/home/ana/Desktop", "/home/ana/Desktop", std::nullopt},
      {"/home/ana/Desktop", "/home/ana/Desktop/", std::nullopt},
      {"/home/ana/Desktop", "/home/ana/Desktop2/a.txt", std::nullopt},
      {"/home/ana/Desktop", "/home/ana/a.txt", std::nullopt},
      {"/home/ana/Desktop", "/home/ana/Deskto", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(core::below(c.root, c.path), c.relative) << c.path;
}

#ifdef _WIN32
// The known folders of Windows reach the core as every other path does: UTF-8
// with forward slashes, absolute, below the user's profile, the configuration
// and data in the roaming application data, the caches in the local one.
TEST(KnownFolders, WindowsFoldersAreAbsoluteWithForwardSlashes) {
  const core::UserFolders f = core::user_folders();
  ASSERT_GE(f.home.size(), 3u);
  EXPECT_EQ(f.home.substr(1, 2), ":/") << f.home;
  for (const std::string& folder : {f.home, f.temp, f.config, f.data, f.cache}) {
    EXPECT_EQ(folder.find('\\'), std::string::npos) << folder;
    EXPECT_FALSE(folder.empty());
  }
  for (const std::string& folder : {f.config, f.data, f.cache}) EXPECT_TRUE(folder.starts_with(f.home + "/")) << folder;
  EXPECT_TRUE(f.config.ends_with("/AppData/Roaming")) << f.config;
  EXPECT_EQ(f.data, f.config);
  EXPECT_TRUE(f.cache.ends_with("/AppData/Local")) << f.cache;
  EXPECT_EQ(core::known_folder("document", f), f.documents.value_or(f.home + "/Documents"));
}
#endif

}  // namespace
