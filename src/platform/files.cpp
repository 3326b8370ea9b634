#include "tallyvine/platform/files.hpp"

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#else
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace tallyvine::platform::files {

std::string WriteError::message() const {
  const char* verb = step == Step::create_folder ? "cannot create "
                     : step == Step::open_folder ? "cannot open "
                                                 : "cannot write ";
  return verb + path.string() + ": " + code.message();
}

namespace {

std::unexpected<WriteError> failed(WriteError::Step step, const std::filesystem::path& path, std::error_code code) {
  return std::unexpected(WriteError{step, path, code});
}

std::expected<void, WriteError> make_folders(const std::filesystem::path& file, const WriteOptions& options) {
  if (!options.create_folders || file.parent_path().empty()) return {};
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return failed(WriteError::Step::create_folder, file.parent_path(), ec);
  return {};
}

}  // namespace

#ifndef _WIN32
namespace {

std::error_code os_error(int code) { return {code, std::generic_category()}; }

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The file that `path` finally names: symbolic links are followed one by one
// (a relative target is read from the link's own folder), and the last path
// that is not a link is returned whether or not it exists, so a dangling link
// is written through as well. Dotfile managers keep configuration files as
// links into their repository; replacing the link by rename would cut it off.
std::expected<std::filesystem::path, WriteError> final_target(std::filesystem::path path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) return path;
      return failed(WriteError::Step::file, path, os_error(errno));
    }
    if (!S_ISLNK(st.st_mode)) return path;
    std::error_code ec;
    std::filesystem::path target = std::filesystem::read_symlink(path, ec);
    if (ec) return failed(WriteError::Step::file, path, ec);
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return failed(WriteError::Step::file, path, os_error(ELOOP));
}

std::expected<void, WriteError> replace(const std::filesystem::path& path, std::string_view content,
                                        const WriteOptions& options) {
  std::filesystem::path file = path;
  if (options.through_links) {
    auto target = final_target(path);
    if (!target) return std::unexpected(target.error());
    file = std::move(*target);
  }
  if (auto made = make_folders(file, options); !made) return made;
  auto refused = [&](int code) { return failed(WriteError::Step::file, path, os_error(code)); };

  // Replacing the file by rename would overwrite a file the user made
  // read-only, which an in-place write never could. The permission bits are
  // checked as well as access(2), so the rule holds for a privileged user too.
  std::optional<mode_t> old_mode;
  struct stat st {};
  if (::stat(file.c_str(), &st) == 0) {
    if (options.respect_read_only &&
        ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(file.c_str(), W_OK) != 0))
      return refused(EACCES);
    old_mode = st.st_mode & 07777;
  }

  std::filesystem::path tmp = file;
  tmp += std::string(options.temporary_suffix);
  // A leftover of an interrupted write is ours to clear; whatever else sits at
  // the name (a link included) is then refused by O_EXCL.
  (void)::unlink(tmp.c_str());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  static_cast<mode_t>(options.new_file_permissions));
  if (fd < 0) return refused(errno);
  // The replaced file's mode is kept; a new file gets the umask's.
  if (old_mode) (void)::fchmod(fd, *old_mode);
  auto abandon = [&](int code) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return refused(code);
  };
  if (!write_all(fd, content)) return abandon(errno);
  if (options.sync && ::fsync(fd) != 0) return abandon(errno);
  if (::close(fd) != 0 || ::rename(tmp.c_str(), file.c_str()) != 0) {
    const int code = errno;
    ::unlink(tmp.c_str());
    return refused(code);
  }
  return {};
}

std::expected<void, WriteError> write_in_place(const std::filesystem::path& path, std::string_view content,
                                               const WriteOptions& options) {
  const bool append = options.mode == Write::append;
  const bool check_first = options.only_own_plain_file;
  auto refused = [&](int code) { return failed(WriteError::Step::file, path, os_error(code)); };
  int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (append ? O_APPEND : 0);
  // A file that is checked first is truncated only after the check passed.
  if (!append && !check_first) flags |= O_TRUNC;
  if (check_first) flags |= O_NONBLOCK;
  const auto mode = static_cast<mode_t>(options.new_file_permissions);

  int fd = -1;
  if (options.beneath) {
    int dir = ::open(options.beneath->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return failed(WriteError::Step::open_folder, *options.beneath, os_error(errno));
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags);
    how.mode = mode;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    fd = static_cast<int>(::syscall(SYS_openat2, dir, path.c_str(), &how, sizeof how));
    const int open_errno = errno;
    ::close(dir);
    errno = open_errno;
  } else {
    if (auto made = make_folders(path, options); !made) return made;
    fd = ::open(path.c_str(), flags, mode);
  }
  if (fd < 0) return refused(errno);

  auto abandon = [&](int code) {
    ::close(fd);
    return refused(code);
  };
  if (check_first) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return abandon(errno);
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != ::geteuid()) return abandon(EPERM);
    if (!append && ::ftruncate(fd, 0) != 0) return abandon(errno);
  }
  if (!write_all(fd, content)) return abandon(errno);
  if (::close(fd) != 0) return refused(errno);
  return {};
}

}  // namespace

std::expected<void, WriteError> write_file(const std::filesystem::path& path, std::string_view content,
                                           const WriteOptions& options) {
  if (options.mode == Write::replace) return replace(path, content, options);
  return write_in_place(path, content, options);
}

#else

namespace {

std::error_code os_error(DWORD code) { return {static_cast<int>(code), std::system_category()}; }

}  // namespace

// Windows writes in place only, which is all its callers ask for. A reparse
// point (symbolic link or junction) at the name is opened as itself and
// refused, so a planted link cannot redirect the write.
std::expected<void, WriteError> write_file(const std::filesystem::path& path, std::string_view content,
                                           const WriteOptions& options) {
  auto refused = [&](DWORD code) { return failed(WriteError::Step::file, path, os_error(code)); };
  if (options.mode != Write::truncate || options.beneath) return refused(ERROR_NOT_SUPPORTED);
  if (auto made = make_folders(path, options); !made) return made;
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return refused(GetLastError());
  auto abandon = [&](DWORD code) {
    CloseHandle(h);
    return refused(code);
  };
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
      (options.only_own_plain_file && info.nNumberOfLinks != 1))
    return abandon(ERROR_ACCESS_DENIED);
  if (!SetEndOfFile(h)) return abandon(GetLastError());
  std::size_t done = 0;
  while (done < content.size()) {
    DWORD wrote = 0;
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1u << 20));
    if (!WriteFile(h, content.data() + done, chunk, &wrote, nullptr)) return abandon(GetLastError());
    done += wrote;
  }
  CloseHandle(h);
  return {};
}

#endif

}  // namespace tallyvine::platform::files
