#include <tallyvine/shell/navigation.hpp>

#include <algorithm>

#include <tallyvine/shell/permissions.hpp>

namespace tallyvine::shell {

std::vector<std::string> origin_list(std::string_view setting) {
  std::vector<std::string> out;
  while (!setting.empty()) {
    std::size_t space = setting.find(' ');
    std::string_view item = setting.substr(0, space);
    if (!item.empty()) {
      std::string origin = origin_of(item);
      if (!origin.empty()) out.push_back(std::move(origin));
    }
    if (space == std::string_view::npos) break;
    setting.remove_prefix(space + 1);
  }
  return out;
}

TopLevelNavigation top_level_navigation(std::string_view url, const NavigationOrigins& origins, bool sign_in_pending) {
  // The engine's own documents (the initial empty one, the no-connection
  // page loaded for a failed address) are not navigations of a page.
  if (url == "about:blank") return TopLevelNavigation::stay;
  const std::string origin = origin_of(url);
  if (origin.empty()) {
    // data:, blob:, javascript: and the like as a top-level document: nothing
    // of ours needs one, and the system browser would not know what to do
    // with the page's own blob either.
    return TopLevelNavigation::drop;
  }
  auto in = [&](const std::vector<std::string>& list) { return std::ranges::find(list, origin) != list.end(); };
  if (origin == origins.front_end || (!origins.hosted.empty() && origin == origins.hosted))
    return TopLevelNavigation::stay;
  if (in(origins.always)) return TopLevelNavigation::stay;
  // The loopback server takes a return by itself when the request reaches
  // it; its own page has nothing to show in the window.
  if (in(origins.sign_in_return)) return TopLevelNavigation::drop;
  if (sign_in_pending && in(origins.during_sign_in)) return TopLevelNavigation::stay;
  if (url.starts_with("https://") || url.starts_with("http://")) return TopLevelNavigation::open_outside;
  return TopLevelNavigation::drop;
}

}  // namespace tallyvine::shell
