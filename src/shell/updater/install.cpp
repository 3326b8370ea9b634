#include <tallyvine/updater/install.hpp>

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace tallyvine::updater {

namespace {

constexpr std::string_view deleted_suffix = " (deleted)";

// Folders whose programs belong to a package manager (dpkg, snap, flatpak) or
// to the administrator. Root may be able to write there, but an update that
// the package database does not know of would be undone, or worse, half-kept,
// by the next package upgrade.
constexpr std::array<std::string_view, 10> system_folders = {
    "/usr/", "/bin/", "/sbin/", "/lib/", "/lib64/", "/opt/", "/snap/", "/var/lib/flatpak/", "/nix/", "/etc/"};

std::string os_error(std::string_view what, int err) { return std::string(what) + ": " + std::strerror(err); }

std::unexpected<Error> io_error(std::string_view what, int err) {
  return fail(Code::io, "No se pudo instalar la actualización (" + os_error(what, err) + ").");
}

}  // namespace

Result<std::filesystem::path> running_executable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail(Code::io, "No se encontró el programa en ejecución: " + ec.message());
  if (path.native().ends_with(deleted_suffix))
    return fail(Code::io, "El programa en ejecución ya fue reemplazado o eliminado.");
  return path;
}

Result<void> install_allowed(const InstallFacts& facts) {
  const std::string& p = facts.executable.native();
  for (auto folder : system_folders)
    if (p.starts_with(folder))
      return fail(Code::not_installable,
                  "Esta instalación de Tallyvine la administra el gestor de paquetes del sistema: actualízala "
                  "desde allí (por ejemplo, con apt o el centro de software).");
  if (!facts.executable.is_absolute() || !facts.regular_file)
    return fail(Code::not_installable, "No se puede actualizar Tallyvine: no se encontró el programa instalado.");
  if (facts.owner != facts.user || !facts.folder_writable)
    return fail(Code::not_installable,
                "No se puede actualizar Tallyvine: el programa (" + p +
                    ") pertenece a otro usuario o su carpeta no admite escritura. Actualízalo con una cuenta "
                    "que pueda modificarlo o con el gestor de paquetes del sistema.");
  return {};
}

Result<void> check_installable(const std::filesystem::path& executable) {
  std::error_code ec;
  const auto canonical = std::filesystem::canonical(executable, ec);
  if (ec) return install_allowed({.executable = executable});
  struct stat st {};
  InstallFacts facts{.executable = canonical, .user = geteuid()};
  if (::lstat(canonical.c_str(), &st) == 0) {
    facts.regular_file = S_ISREG(st.st_mode);
    facts.owner = st.st_uid;
  }
  facts.folder_writable = ::faccessat(AT_FDCWD, canonical.parent_path().c_str(), W_OK | X_OK, AT_EACCESS) == 0;
  return install_allowed(facts);
}

Result<StagedFile> StagedFile::create_beside(const std::filesystem::path& executable) {
  StagedFile f;
  // The real file, so that a symlink to the program is not what gets replaced.
  std::error_code ec;
  f.executable_ = std::filesystem::canonical(executable, ec);
  if (ec) return io_error("programa instalado", ec.value());
  f.dir_fd_ = ::open(f.executable_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (f.dir_fd_ < 0) return io_error("carpeta del programa", errno);
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::array<unsigned char, 8> random{};
    if (getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size()))
      return io_error("getrandom", errno);
    std::string name = staging_prefix(f.executable_);
    char hex[3];
    for (unsigned char b : random) {
      std::snprintf(hex, sizeof hex, "%02x", b);
      name += hex;
    }
    f.fd_ = ::openat(f.dir_fd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (f.fd_ >= 0) {
      f.name_ = std::move(name);
      return f;
    }
    if (errno != EEXIST) return io_error("archivo temporal", errno);
  }
  return io_error("archivo temporal", EEXIST);
}

StagedFile::StagedFile(StagedFile&& o) noexcept
    : executable_(std::move(o.executable_)),
      name_(std::move(o.name_)),
      size_(o.size_),
      dir_fd_(std::exchange(o.dir_fd_, -1)),
      fd_(std::exchange(o.fd_, -1)),
      flushed_(o.flushed_) {
  o.name_.clear();
}

StagedFile& StagedFile::operator=(StagedFile&& o) noexcept {
  if (this != &o) {
    discard();
    executable_ = std::move(o.executable_);
    dir_fd_ = std::exchange(o.dir_fd_, -1);
    fd_ = std::exchange(o.fd_, -1);
    name_ = std::move(o.name_);
    o.name_.clear();
    size_ = o.size_;
    flushed_ = o.flushed_;
  }
  return *this;
}

StagedFile::~StagedFile() { discard(); }

void StagedFile::discard() {
  if (dir_fd_ >= 0 && !name_.empty()) ::unlinkat(dir_fd_, name_.c_str(), 0);
  name_.clear();
  if (fd_ >= 0) ::close(fd_);
  if (dir_fd_ >= 0) ::close(dir_fd_);
  fd_ = dir_fd_ = -1;
}

std::filesystem::path StagedFile::path() const { return executable_.parent_path() / name_; }

Result<void> StagedFile::write(std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return io_error("escritura", errno);
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
    size_ += static_cast<std::uint64_t>(n);
  }
  // Start writing back each full 4 MiB while the download goes on, so the
  // fsync before the rename has little left to wait for. Only a hint.
  constexpr std::uint64_t window = 4u << 20;
  if (size_ - flushed_ >= window) {
    ::sync_file_range(fd_, static_cast<off_t>(flushed_), static_cast<off_t>(size_ - flushed_), SYNC_FILE_RANGE_WRITE);
    flushed_ = size_;
  }
  return {};
}

Result<void> StagedFile::install() {
  if (fd_ < 0 || name_.empty()) return fail(Code::not_downloaded, "No hay ninguna actualización descargada.");
  if (auto allowed = check_installable(executable_); !allowed) {
    discard();
    return allowed;
  }
  const std::string target = executable_.filename().string();
  const std::string backup = backup_name(executable_);
  struct stat st {};
  if (::fstatat(dir_fd_, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
    const int e = errno;
    discard();
    return io_error("programa instalado", e);
  }
  // The new build gets the old one's permission bits, never set-id bits, and
  // reaches the disk before its name does.
  if (::fchmod(fd_, st.st_mode & 0777) != 0 || ::fsync(fd_) != 0) {
    const int e = errno;
    discard();
    return io_error("archivo nuevo", e);
  }
  // A backup that exists already is the build running now (a second install
  // in one run), so it is kept rather than replaced by a build that never ran.
  bool made_backup = false;
  if (::linkat(dir_fd_, target.c_str(), dir_fd_, backup.c_str(), 0) == 0) {
    made_backup = true;
  } else if (errno != EEXIST) {
    const int e = errno;
    discard();
    return io_error("copia de la versión anterior", e);
  }
  if (::renameat(dir_fd_, name_.c_str(), dir_fd_, target.c_str()) != 0) {
    const int e = errno;
    if (made_backup) ::unlinkat(dir_fd_, backup.c_str(), 0);
    discard();
    return io_error("reemplazo del programa", e);
  }
  name_.clear();  // the file is the program now
  ::fsync(dir_fd_);
  discard();
  return {};
}

void finish_after_start(const std::filesystem::path& executable) {
  // A system installation never had anything staged beside it.
  if (!check_installable(executable)) return;
  const int dir_fd = ::open(executable.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return;
  ::unlinkat(dir_fd, backup_name(executable).c_str(), 0);
  const std::string prefix = staging_prefix(executable);
  const int scan_fd = ::dup(dir_fd);
  if (DIR* dir = scan_fd >= 0 ? ::fdopendir(scan_fd) : nullptr) {
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir))
      if (std::string_view(entry->d_name).starts_with(prefix)) stale.emplace_back(entry->d_name);
    ::closedir(dir);
    for (const auto& name : stale) ::unlinkat(dir_fd, name.c_str(), 0);
  } else if (scan_fd >= 0) {
    ::close(scan_fd);
  }
  ::close(dir_fd);
}

Result<void> roll_back(const std::filesystem::path& executable) {
  const auto backup = executable.parent_path() / backup_name(executable);
  if (::rename(backup.c_str(), executable.c_str()) != 0) return io_error("restauración de la versión anterior", errno);
  return {};
}

Result<void> exec_restart(const RestartCommand& command) {
  std::vector<char*> argv;
  argv.reserve(command.argv.size() + 1);
  for (const auto& a : command.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(command.executable.c_str(), argv.data());
  const int first = errno;
  // The new build would not start (a package for another machine, a file
  // system mounted noexec): the build that ran before is still beside it.
  if (roll_back(command.executable)) ::execv(command.executable.c_str(), argv.data());
  return fail(Code::io, "No se pudo reiniciar Tallyvine: " + std::string(std::strerror(first)) + ".");
}

}  // namespace tallyvine::updater
