// The HTTP-client facility: requests to the fetch allow-list, sent by the
// backend.
#include <tallyvine/shell/permissions.hpp>

#include "../core/call.hpp"

namespace tallyvine::shell::facilities {

namespace {

// Response bodies are read up to this size, as page calls and update
// downloads have caps of their own; the answer travels to the page as text.
constexpr std::size_t max_response_bytes = std::size_t{8} * 1024 * 1024;

// Methods a page may send; anything else could smuggle text into the request line.
bool is_http_method(std::string_view m) {
  for (std::string_view known : {"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"})
    if (m == known) return true;
  return false;
}

}  // namespace

void http_fetch(OperationCall& call) {
  auto url = string_at(call.args, "url");
  if (!url) return call.error("http.fetch needs a url");
  // Parsed once: the allow-list is checked on this URL, and this URL is what
  // the backend connects to.
  const ScopedUrl parsed = ScopedUrl::parse(*url);
  if (!url_in_scope(call.shell.context().config.scopes.fetch, parsed))
    return call.error("http.fetch not allowed: " + *url + " is not in the fetch allow-list");
  core::HttpRequest request{parsed, string_at(call.args, "method").value_or("GET"), {}, {}, max_response_bytes};
  if (!is_http_method(request.method)) return call.error("http.fetch: unsupported method " + request.method);
  auto add_header = [&request](const std::string& name, const std::string& value) {
    // A line break in a name or value would be written into the request.
    if (name.empty() || name.find_first_of("\r\n:") != std::string::npos ||
        value.find_first_of("\r\n") != std::string::npos)
      return;
    request.headers.emplace_back(name, value);
  };
  if (const Json* h = member(call.args, "headers")) {
    if (h->is_object())
      for (const auto& item : h->items())
        if (item.value().is_string()) add_header(item.key(), item.value().get<std::string>());
    if (h->is_array())
      for (const Json& pair : *h)
        if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string())
          add_header(pair[0].get<std::string>(), pair[1].get<std::string>());
  }
  request.body = string_at(call.args, "body");
  call.shell.fetch(request, std::move(call.done));
}

}  // namespace tallyvine::shell::facilities
