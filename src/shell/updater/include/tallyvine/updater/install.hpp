#pragma once
// Installing an update, and starting the installed build again.
//
// The update package is the program itself: one executable with the web
// bundle inside. It is downloaded into a file beside the installed program and
// swapped in by renames, so the program's path names either the old build or
// the new one, never a part of either. The old build stays beside it under a
// hidden name until the new build has started and removes it.
//
// Linux (install.cpp): the old build is kept as a hard link and the new file
// is renamed over the program in one step. Windows (install_windows.cpp): a
// running program cannot be overwritten or deleted, but it can be renamed, so
// the program is renamed aside to its backup name first and the new file is
// moved into the freed name; a failed move puts the old one back.
#ifndef _WIN32
#include <sys/types.h>
#endif

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tallyvine/updater/error.hpp>

namespace tallyvine::updater {

// The running program's file, resolved once at start-up. Later in the run,
// after an update replaced it, /proc/self/exe names the old, unlinked build
// (Linux), and GetModuleFileNameW keeps the name the program had when it
// started, which is then the new build's (Windows).
Result<std::filesystem::path> running_executable();

// What decides whether this installation may replace itself.
#ifdef _WIN32
struct InstallFacts {
  std::filesystem::path executable;  // absolute, links resolved
  bool regular_file = false;
  bool folder_writable = false;  // this user may add files to the folder and rename the program
  // The per-machine program folders (Program Files, and Program Files (x86)).
  std::vector<std::filesystem::path> machine_folders = {};
};

// The rule: a program under a per-machine program folder belongs to the
// machine-wide installer, even when this user could write there; elsewhere
// the program must be a regular file whose folder this user can write.
#else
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
#endif
Result<void> install_allowed(const InstallFacts& facts);

// install_allowed() on the facts of the file system.
Result<void> check_installable(const std::filesystem::path& executable);

// A new file beside the installed program (Linux: created with
// O_EXCL|O_NOFOLLOW and mode 0600 relative to a descriptor of the folder;
// Windows: created with CREATE_NEW, hidden, and shared with no other writer).
// It is removed when this object goes away, unless it was installed.
class StagedFile {
 public:
  static Result<StagedFile> create_beside(const std::filesystem::path& executable);
  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&& other) noexcept;
  ~StagedFile();

  Result<void> write(std::span<const std::byte> bytes);
  std::filesystem::path path() const;
  std::uint64_t size() const { return size_; }

  // Makes this file the installed program. On failure the program is as it
  // was and this file is gone.
  //   Linux: mode of the old file (without set-id bits), fsync, the old build
  //   linked to its backup name, one rename over the program, fsync of the
  //   folder.
  //   Windows: flushed and no longer hidden; the program renamed to its backup
  //   name, then this file moved into the program's name (MoveFileExW with
  //   MOVEFILE_WRITE_THROUGH); when that move fails the backup is renamed back.
  Result<void> install();

 private:
  StagedFile() = default;
  void discard();

  std::filesystem::path executable_;
  std::string name_;
  std::uint64_t size_ = 0;
#ifdef _WIN32
  void* handle_ = nullptr;  // the open file (a HANDLE); closed before the move
#else
  int dir_fd_ = -1;
  int fd_ = -1;
  std::uint64_t flushed_ = 0;  // bytes handed to write-back already
#endif
};

// The hidden names beside the program: the previous build kept until the new
// one starts, and the prefix of downloads in progress.
std::string backup_name(const std::filesystem::path& executable);
std::string staging_prefix(const std::filesystem::path& executable);

// Called by the new build once it runs: removes the previous build and any
// download a crashed run left beside the program. Errors are ignored. On
// Windows the previous build may still be running for a moment (it exits
// after starting this one) and then cannot be deleted: it is left for the next
// start, and an install meanwhile keeps it as the backup.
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

#ifdef _WIN32
// Starts `command` as a new process (CreateProcessW, with the command line
// that win32::command_line quotes, no handles inherited) and returns once it
// was started; the caller then ends this process at once. When the installed
// build cannot be started, the previous build is put back and started
// instead. An error only when neither could be started; this process then
// goes on running.
//
// The new process starts while this one still runs, so the caller releases
// whatever the new one claims at start (the single-instance mutex and pipe)
// before calling this, or the new build hands its launch to this dying
// process and ends.
Result<void> exec_restart(const RestartCommand& command);
#else
// Replaces this process with `command` (execv, same pid). When the installed
// build cannot be executed, the previous build is put back and started
// instead. Returns only when neither could be started.
Result<void> exec_restart(const RestartCommand& command);
#endif

}  // namespace tallyvine::updater
