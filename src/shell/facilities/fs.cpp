// The file-system facility: writing a file inside the file-write scope.
#include <cerrno>
#include <climits>
#include <cstdlib>

#include <tallyvine/platform/files.hpp>
#include <tallyvine/shell/paths.hpp>

#include "../core/call.hpp"
#include "../core/folders.hpp"

namespace tallyvine::shell::facilities {

namespace {

#ifndef _WIN32
CommandResult error(std::string text) { return std::unexpected(std::move(text)); }

std::string real_path(const std::string& p) {
  char buf[PATH_MAX];
  if (realpath(p.c_str(), buf)) return buf;
  return {};
}

// Writes `bytes` to `path` if the path lies in the file-write scope. The file is
// opened relative to the scope folder, and the kernel refuses to leave that
// folder or to follow any link on the way (the platform writer's `beneath`):
// a folder swapped for a link between the check and the open gains nothing.
CommandResult write_scoped_file(const Config& config, const std::string& path, const std::string& bytes, bool append) {
  if (!paths::is_absolute(path)) return error("the path must be absolute: " + path);
  const std::string normal = paths::normalize(path);
  const std::string base = paths::basename(normal);
  if (base.empty() || base == "." || base == "..") return error("not a file path: " + path);
  const core::UserFolders folders = core::user_folders();
  std::vector<std::string> resolved;
  for (KnownFolder f : config.scopes.file_write) resolved.push_back(real_path(core::folder_path(f, folders)));
  for (const std::string& root : core::scope_roots(resolved, real_path(folders.home))) {
    // The folder may be named through a link of the user's own (Documents on
    // another disk), so the path is taken below the folder as named and as
    // resolved; below that point nothing may be a link.
    auto relative = core::below(root, normal);
    if (!relative) {
      for (KnownFolder f : config.scopes.file_write) {
        const std::string named = core::folder_path(f, folders);
        if (real_path(named) != root) continue;
        relative = core::below(paths::normalize(named), normal);
        if (relative) break;
      }
    }
    if (!relative) continue;
    namespace files = platform::files;
    auto written = files::write_file(*relative, bytes,
                                     {.mode = append ? files::Write::append : files::Write::truncate, .beneath = root});
    if (written) return Json();
    const files::WriteError& e = written.error();
    if (e.step == files::WriteError::Step::open_folder) return error(root + ": " + e.code.message());
    if (e.code.value() == ELOOP || e.code.value() == EXDEV)
      return error("fs.write_file not allowed: " + path + " goes through a link");
    return error(path + ": " + e.code.message());
  }
  return error("fs.write_file not allowed: " + path + " is outside the allowed folders");
}
#endif

// File contents arrive as a string (UTF-8 text) or as an array of byte values.
std::optional<std::string> contents_of(const Json* c) {
  if (!c) return std::nullopt;
  if (c->is_string()) return c->get<std::string>();
  if (!c->is_array()) return std::nullopt;
  std::string out;
  out.reserve(c->get_ref<const Json::array_t&>().size());
  for (const Json& b : c->get_ref<const Json::array_t&>()) {
    if (!b.is_number() || b.get<double>() < 0 || b.get<double>() > 255) return std::nullopt;
    out += static_cast<char>(static_cast<unsigned char>(b.get<double>()));
  }
  return out;
}

}  // namespace

void fs_write_file(OperationCall& call) {
  auto path = string_at(call.args, "path");
  auto contents = contents_of(member(call.args, "contents"));
  if (!path || !contents) return call.error("fs.write_file needs a path and contents");
#ifdef _WIN32
  // The scope check rests on a writer that opens below the scope folder and
  // follows no link on the way (openat2 on Linux); Windows has no such writer
  // here yet, so nothing is written rather than written unchecked.
  call.error("fs.write_file is not available in the Windows build yet");
#else
  call.done(
      write_scoped_file(call.shell.context().config, *path, *contents, bool_at(call.args, "append").value_or(false)));
#endif
}

}  // namespace tallyvine::shell::facilities
