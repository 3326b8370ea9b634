#include <tallyvine/shell/paths.hpp>

#include <ranges>
#include <vector>

namespace tallyvine::shell::paths {

namespace {

std::string_view strip_trailing(std::string_view p) {
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  return p;
}

}  // namespace

bool is_absolute(std::string_view path) { return path.starts_with('/'); }

std::string normalize(std::string_view path) {
  if (path.empty()) return ".";
  const bool absolute = is_absolute(path);
  const bool trailing = path.ends_with('/');
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view seg = path.substr(i, j - i);
    if (seg.empty() || seg == ".") {
    } else if (seg == "..") {
      if (!parts.empty() && parts.back() != "..") parts.pop_back();
      else if (!absolute) parts.push_back(seg);
    } else {
      parts.push_back(seg);
    }
    i = j + 1;
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k) out += '/';
    out += parts[k];
  }
  if (out.empty()) return absolute ? "/" : ".";
  if (trailing && out != "/") out += '/';
  return out;
}

std::string join(std::span<const std::string> parts) {
  std::string joined;
  for (const auto& p : parts) {
    if (p.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += p;
  }
  return joined.empty() ? "." : normalize(joined);
}

std::string resolve(std::string_view cwd, std::span<const std::string> parts) {
  std::string acc;
  for (const auto& part : std::ranges::reverse_view(parts)) {
    if (part.empty()) continue;
    if (!acc.empty()) acc.insert(0, 1, '/');
    acc.insert(0, part);
    if (is_absolute(part)) break;
  }
  if (!is_absolute(acc)) acc = std::string(cwd) + (acc.empty() ? "" : "/" + acc);
  std::string n = normalize(acc);
  if (n.size() > 1 && n.ends_with('/')) n.pop_back();
  return n;
}

std::string basename(std::string_view path, std::string_view ext) {
  path = strip_trailing(path);
  if (path == "/") return "";
  auto slash = path.rfind('/');
  std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (!ext.empty() && base.size() > ext.size() && base.ends_with(ext)) base.remove_suffix(ext.size());
  return std::string(base);
}

std::string dirname(std::string_view path) {
  if (path.empty()) return ".";
  path = strip_trailing(path);
  auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(strip_trailing(path.substr(0, slash)));
}

std::string extname(std::string_view path) {
  std::string base = basename(path);
  auto dot = base.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == base.size()) return "";
  return base.substr(dot + 1);
}

}  // namespace tallyvine::shell::paths
