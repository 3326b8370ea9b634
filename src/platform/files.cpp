#include "tallyvine/platform/files.hpp"

#ifdef _WIN32
#include <windows.h>
// After windows.h, whose types it uses.
#include <winternl.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>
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
std::error_code nt_error(NTSTATUS status) { return os_error(RtlNtStatusToDosError(status)); }

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  Handle(Handle&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    std::swap(h_, other.h_);
    return *this;
  }
  ~Handle() {
    if (h_) CloseHandle(h_);
  }
  HANDLE get() const { return h_; }
  HANDLE* out() { return &h_; }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  HANDLE h_ = nullptr;
};

// Whether the open file or folder is a reparse point (a symbolic link, a
// junction or a mount point): never followed by these writes.
bool is_reparse_point(HANDLE h) {
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &info, sizeof info)) return true;
  return (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Opens one name inside the open folder `parent`, as the file system sees it:
// no Win32 name translation (device names, trailing dots) and no reparse point
// followed; the caller checks what it got.
NTSTATUS open_in(HANDLE parent, const std::wstring& name, ACCESS_MASK access, ULONG share, ULONG disposition,
                 ULONG options, Handle& out) {
  UNICODE_STRING text{};
  text.Buffer = const_cast<wchar_t*>(name.data());
  text.Length = text.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  OBJECT_ATTRIBUTES attributes{};
  InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, parent, nullptr);
  IO_STATUS_BLOCK io{};
  return NtCreateFile(out.out(), access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL, share,
                      disposition, options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT, nullptr, 0);
}

// The file at `path`, a relative path, opened for writing beneath the folder:
// each folder on the way is opened inside the one before it and must be a
// plain folder, so neither a link nor a ".." leads out of it, and a folder
// swapped for a link after it was opened gains nothing.
std::expected<Handle, WriteError> open_beneath(const std::filesystem::path& folder, const std::filesystem::path& path,
                                               ACCESS_MASK access) {
  auto refused = [&](std::error_code code) { return failed(WriteError::Step::file, path, code); };
  const std::error_code link{ELOOP, std::generic_category()}, way_out{EXDEV, std::generic_category()};
  if (path.has_root_name() || path.has_root_directory() || !path.has_filename()) return refused(way_out);
  Handle at(CreateFileW(folder.c_str(), FILE_TRAVERSE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!at) return failed(WriteError::Step::open_folder, folder, os_error(GetLastError()));
  std::vector<std::wstring> names;
  for (const std::filesystem::path& part : path) {
    const std::wstring& name = part.native();
    if (name.empty() || name == L"." || name == L"..") return refused(way_out);
    names.push_back(name);
  }
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    Handle next;
    const NTSTATUS status = open_in(at.get(), names[i], FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                                    FILE_DIRECTORY_FILE, next);
    if (!NT_SUCCESS(status)) {
      // A missing folder on the way is a missing path, as Windows' own opens say.
      const DWORD code = RtlNtStatusToDosError(status);
      return refused(os_error(code == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : code));
    }
    if (is_reparse_point(next.get())) return refused(link);
    at = std::move(next);
  }
  Handle file;
  const NTSTATUS status = open_in(at.get(), names.back(), access | FILE_READ_ATTRIBUTES, 0, FILE_OPEN_IF,
                                  FILE_NON_DIRECTORY_FILE, file);
  if (!NT_SUCCESS(status)) return refused(nt_error(status));
  if (is_reparse_point(file.get())) return refused(link);
  return file;
}

}  // namespace

// Windows writes in place only, which is all its callers ask for. A reparse
// point (symbolic link or junction) at the name is opened as itself and
// refused, so a planted link cannot redirect the write. An append opens the
// file for appending only, so every write lands at its end.
std::expected<void, WriteError> write_file(const std::filesystem::path& path, std::string_view content,
                                           const WriteOptions& options) {
  auto refused = [&](DWORD code) { return failed(WriteError::Step::file, path, os_error(code)); };
  if (options.mode == Write::replace) return refused(ERROR_NOT_SUPPORTED);
  const bool append = options.mode == Write::append;
  const ACCESS_MASK access = append ? FILE_APPEND_DATA : GENERIC_WRITE;
  Handle h;
  if (options.beneath) {
    auto opened = open_beneath(*options.beneath, path, access);
    if (!opened) return std::unexpected(opened.error());
    h = std::move(*opened);
  } else {
    if (auto made = make_folders(path, options); !made) return made;
    h = Handle(CreateFileW(path.c_str(), access, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h) return refused(GetLastError());
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h.get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
      (options.only_own_plain_file && info.nNumberOfLinks != 1))
    return refused(ERROR_ACCESS_DENIED);
  if (!append && !SetEndOfFile(h.get())) return refused(GetLastError());
  std::size_t done = 0;
  while (done < content.size()) {
    DWORD wrote = 0;
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1u << 20));
    if (!WriteFile(h.get(), content.data() + done, chunk, &wrote, nullptr)) return refused(GetLastError());
    done += wrote;
  }
  return {};
}

#endif

}  // namespace tallyvine::platform::files
