#pragma once
// A private folder for one test, removed with everything in it at the end
// (write permission is given back first, so a test may leave read-only files).
// It builds on both systems: a random name in the temporary folder, created
// only if it does not exist yet, and readable by its owner alone.
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace tallyvine::testing {

class TempDir {
 public:
  explicit TempDir(std::string_view prefix) {
    std::random_device random;
    std::uniform_int_distribution<int> digit(0, 35);
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = std::string(prefix) + "-";
      for (int i = 0; i < 12; ++i) name += "0123456789abcdefghijklmnopqrstuvwxyz"[digit(random)];
      std::error_code ec;
      // create_directory answers false, without an error, when the name exists.
      if (std::filesystem::create_directory(base / name, ec)) {
        path_ = base / name;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                                     ec);
        return;
      }
      if (ec) throw std::system_error(ec, "cannot make a test folder in " + base.string());
    }
    throw std::runtime_error("no free test folder name in " + base.string());
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace tallyvine::testing
