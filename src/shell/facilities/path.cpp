// The path facility: POSIX path operations and the folders pages may name.
#include <filesystem>
#include <system_error>

#include <tallyvine/shell/paths.hpp>

#include "../core/call.hpp"
#include "../core/folders.hpp"

namespace tallyvine::shell {

namespace core {

std::vector<std::string> string_list(const Json& args, std::string_view key) {
  std::vector<std::string> out;
  if (const Json* a = member(args, key); a && a->is_array())
    for (const Json& v : a->get_ref<const Json::array_t&>())
      if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

}  // namespace core

namespace facilities {

namespace {

std::string path_arg(const OperationCall& call) { return string_at(call.args, "path").value_or(""); }

}  // namespace

void path_basename(OperationCall& call) {
  call.ok(paths::basename(path_arg(call), string_at(call.args, "ext").value_or("")));
}
void path_dirname(OperationCall& call) { call.ok(paths::dirname(path_arg(call))); }
void path_extname(OperationCall& call) { call.ok(paths::extname(path_arg(call))); }
void path_is_absolute(OperationCall& call) { call.ok(paths::is_absolute(path_arg(call))); }
void path_normalize(OperationCall& call) { call.ok(paths::normalize(path_arg(call))); }
void path_join(OperationCall& call) { call.ok(paths::join(core::string_list(call.args, "paths"))); }

void path_resolve(OperationCall& call) {
  auto parts = core::string_list(call.args, "paths");
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec) return call.error("cannot read the current folder: " + ec.message());
  const auto text = cwd.generic_u8string();
  call.ok(paths::resolve(std::string(text.begin(), text.end()), parts));
}

void path_resolve_directory(OperationCall& call) {
  auto dir = string_at(call.args, "directory").value_or("");
  const core::UserFolders folders = core::user_folders();
  if (dir == "app_data" || dir == "app_config" || dir == "app_cache" || dir == "app_local_data") {
    const std::string id(call.shell.context().config.identity.identifier);
    const std::string& base = dir == "app_cache" ? folders.cache : dir == "app_config" ? folders.config : folders.data;
    return call.ok(base + "/" + id);
  }
  auto p = core::known_folder(dir, folders);
  if (!p) return call.error("unknown directory " + dir);
  call.ok(*p);
}

}  // namespace facilities
}  // namespace tallyvine::shell
