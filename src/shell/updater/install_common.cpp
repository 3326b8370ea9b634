// The parts of install.hpp that every platform shares: the hidden names beside
// the program and the restart's argument rule.
#include <tallyvine/updater/install.hpp>

namespace tallyvine::updater {

namespace {

// "." + name + suffix, appended piece by piece: GCC 12's optimizer reports a
// false -Wrestrict overlap for `"." + std::string&&` in release builds.
std::string hidden_name(const std::filesystem::path& executable, std::string_view suffix) {
  std::string out(".");
  out += executable.filename().string();
  out += suffix;
  return out;
}

}  // namespace

std::string backup_name(const std::filesystem::path& executable) { return hidden_name(executable, ".previous"); }

std::string staging_prefix(const std::filesystem::path& executable) { return hidden_name(executable, ".update-"); }

RestartCommand restart_command(const std::filesystem::path& executable, std::span<const std::string> original_argv) {
  RestartCommand cmd{executable, {executable.string()}};
  for (std::size_t i = 1; i < original_argv.size(); ++i) {
    const std::string& a = original_argv[i];
    if (a.size() > 2 && a.starts_with("--") && a.find(':') == std::string::npos) cmd.argv.push_back(a);
  }
  return cmd;
}

}  // namespace tallyvine::updater
