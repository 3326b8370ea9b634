#pragma once
// Installing an update on Linux, and starting the installed build again.
//
// The update package is the program itself: one executable with the web
// bundle inside. It is downloaded into a file beside the installed program and
// swapped in with one rename, so the program's path names either the old build
// or the new one, never a part of either. The old build stays as a hidden hard
// link beside it until the new build has started and removes it.
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tallyvine/updater/error.hpp>

namespace tallyvine::updater {

// The running program's file, resolved once at start-up. Later in the run,
// after an update replaced it, /proc/self/exe names the old, unlinked build.
Result<std::filesystem::path> running_executable();

// What decides whether this installation may replace itself.
struct InstallFacts {
  std::filesystem::path executable;  // absolute
  bool regular_file = false;
  uid_t owner = 0;
  uid_t user = 0;  // the effective user of this process
  bool folder_writable = false;
};

// The rule: a program under the system's folders (/usr and the like) is the
// package manager's, even for root; elsewhere the file must belong to this user
// and its folder be writable by them.
Result<void> install_allowed(const InstallFacts& facts);

// install_allowed() on the facts of the file system.
Result<void> check_installable(const std::filesystem::path& executable);

// A new file beside the installed program (created with O_EXCL|O_NOFOLLOW and
// mode 0600 relative to a descriptor of the folder). It is removed when this
// object goes away, unless it was installed.
class StagedFile {
 public:
  static Result<StagedFile> create_beside(const std::filesystem::path& executable);
  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&& other) noexcept;
  ~StagedFile();

  Result<void> write(std::span<const std::byte> bytes);
  std::filesystem::path path() const;
  std::uint64_t size() const { return size_; }

  // Makes this file the installed program: mode of the old file (without
  // set-id bits), fsync, the old build linked to its backup name, one rename
  // over the program, fsync of the folder. On failure the program is as it was
  // and this file is gone.
  Result<void> install();

 private:
  StagedFile() = default;
  void discard();

  std::filesystem::path executable_;
  int dir_fd_ = -1;
  int fd_ = -1;
  std::string name_;
  std::uint64_t size_ = 0;
  std::uint64_t flushed_ = 0;  // bytes handed to write-back already
};

// The hidden names beside the program: the previous build kept until the new
// one starts, and the prefix of downloads in progress.
std::string backup_name(const std::filesystem::path& executable);
std::string staging_prefix(const std::filesystem::path& executable);

// Called by the new build once it runs: removes the previous build and any
// download a crashed run left beside the program. Errors are ignored.
void finish_after_start(const std::filesystem::path& executable);

// Puts the previous build back, for when the new one could not be started.
Result<void> roll_back(const std::filesystem::path& executable);

struct RestartCommand {
  std::filesystem::path executable;
  std::vector<std::string> argv;  // argv[0] is the executable
};

// What restart executes: the installed program by its path (not
// /proc/self/exe, which keeps naming the replaced build), with the running
// copy's switches ("--name" without a ':' in it) and nothing else, so a start
// URL such as tallyvine://auth/callback?code=... is not handed over again.
RestartCommand restart_command(const std::filesystem::path& executable, std::span<const std::string> original_argv);

// Replaces this process with `command` (execv, same pid). When the installed
// build cannot be executed, the previous build is put back and started
// instead. Returns only when neither could be started.
Result<void> exec_restart(const RestartCommand& command);

}  // namespace tallyvine::updater
