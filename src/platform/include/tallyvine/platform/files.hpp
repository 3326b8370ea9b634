#pragma once
// The program's one file writer. Nothing it writes goes through a symbolic link
// planted at the file's name: a new file is created with O_NOFOLLOW (O_EXCL for
// the temporary of a replace), and links are followed only where a caller asks
// for it. Three ways to write:
//  - replace: the content goes to a temporary file beside the file, which is
//    then renamed over it, so a crash leaves the old file or the new one, never
//    half of one; the replaced file's permission bits are kept;
//  - truncate / append: the file is written in place, created when missing.
// A write may also be confined beneath a folder, where the kernel refuses any
// link or ".." on the way (openat2 with RESOLVE_BENEATH and
// RESOLVE_NO_SYMLINKS; on Windows each folder on the way is opened inside the
// one before it, none may be a reparse point), so a folder swapped for a link
// after a check gains nothing. Windows writes in place only (truncate, append).
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace tallyvine::platform::files {

enum class Write { replace, truncate, append };

struct WriteOptions {
  Write mode = Write::truncate;
  // Permission bits of a file that does not exist yet (the umask applies).
  unsigned new_file_permissions = 0644;
  // Missing parent folders are made first.
  bool create_folders = false;

  // replace: a link at the name is followed to its final target (a relative
  // target read from the link's own folder; a dangling one counts), and that
  // target is replaced, so the link stays a link. Otherwise the rename
  // replaces whatever is at the name.
  bool through_links = false;
  // replace: a file without any write permission bit, or that this user may
  // not write, is left as it is (EACCES), as an in-place write would be.
  bool respect_read_only = false;
  // replace: the new content is flushed to disk before the rename.
  bool sync = false;
  // replace: the temporary's name is the file's name plus this. A leftover of
  // an interrupted write is removed first; anything else there is refused.
  std::string_view temporary_suffix = ".tmp";

  // truncate / append: the file must be a plain file of this user with a
  // single link (EPERM otherwise, so a planted hard link is refused), checked
  // before anything changes; it is opened without blocking, so a FIFO at the
  // name cannot stall the caller.
  bool only_own_plain_file = false;

  // truncate / append: the path, relative, is resolved beneath this folder
  // with no link and no ".." anywhere on the way: ELOOP for a link, EXDEV for
  // a way out. The folder itself may be named through links.
  std::optional<std::filesystem::path> beneath = std::nullopt;
};

struct WriteError {
  // Making a missing parent folder, opening the `beneath` folder, or the file
  // itself (following its links included).
  enum class Step { create_folder, open_folder, file };
  Step step = Step::file;
  std::filesystem::path path;  // that folder, or the file as named (the link that failed, when following links)
  // errno values in the generic category; on Windows system error codes, but
  // for the two refusals of `beneath`, ELOOP and EXDEV, on both.
  std::error_code code;

  // "cannot create <folder>: <reason>", "cannot open <folder>: <reason>" or
  // "cannot write <file>: <reason>".
  std::string message() const;
};

// Writes `content` to `path` as `options` say. Only whole writes succeed; a
// failed replace leaves no temporary file behind.
std::expected<void, WriteError> write_file(const std::filesystem::path& path, std::string_view content,
                                           const WriteOptions& options);

}  // namespace tallyvine::platform::files
