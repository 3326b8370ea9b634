#include <tallyvine/win32/http_fetch.hpp>

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <tallyvine/win32/text.hpp>

namespace tallyvine::win32 {

namespace {

constexpr int resolve_timeout_ms = 30'000;
constexpr int connect_timeout_ms = 30'000;
constexpr int io_timeout_ms = 60'000;
constexpr DWORD read_chunk = DWORD{64} * 1024;

using Failure = std::unexpected<std::string>;

// The system's text for an error; WinHTTP's own codes (12000 and up) have
// their texts in winhttp.dll, not in the system's table.
std::string winhttp_error_text(DWORD code) {
  if (code < WINHTTP_ERROR_BASE || code > WINHTTP_ERROR_LAST) return error_text(code);
  HMODULE module = GetModuleHandleW(L"winhttp.dll");
  wchar_t* buffer = nullptr;
  const DWORD n = module ? FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                                              FORMAT_MESSAGE_IGNORE_INSERTS,
                                          module, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr)
                         : 0;
  std::string text = n ? narrow(std::wstring_view(buffer, n)) : std::string();
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
    text.pop_back();
  return (text.empty() ? "WinHTTP error" : text) + " (" + std::to_string(code) + ")";
}

// Owns one WinHTTP handle.
struct Handle {
  HINTERNET h = nullptr;
  explicit Handle(HINTERNET handle) : h(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (h) WinHttpCloseHandle(h);
  }
};

// One session for every request of the process, opened on first use and
// never closed. The system's proxy settings apply, as the user's browser
// would use them; systems older than Windows 8.1 (and wine) know only the
// default proxy.
HINTERNET session() {
  static const HINTERNET handle = [] {
    const wchar_t* agent = L"Tallyvine";
    HINTERNET h = WinHttpOpen(agent, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, 0);
    if (!h)
      h = WinHttpOpen(agent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    return h;
  }();
  return handle;
}

bool is_token(std::string_view s) {
  if (s.empty()) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
  });
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// Headers that say where the message goes and how it is framed: WinHTTP
// writes them from the request itself, and a second, different copy would let
// the caller aim the request at another site on the same server or split it.
bool is_connection_header(std::string_view name) {
  for (std::string_view own : {"Host", "Content-Length", "Transfer-Encoding", "Connection", "Keep-Alive", "Upgrade",
                               "TE", "Trailer", "Expect", "Proxy-Connection"})
    if (equals_ignoring_case(name, own)) return true;
  return false;
}

// WinHTTP takes headers as UTF-16 and writes them out in a narrow code page
// of its own choosing, so only ASCII is sure to arrive as it was given.
bool is_header_value(std::string_view v) {
  return std::all_of(v.begin(), v.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u == '\t' || (u >= 0x20 && u < 0x7f);
  });
}

std::optional<std::string> check(const FetchRequest& r) {
  if (r.host.empty() || !std::all_of(r.host.begin(), r.host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
               c == '_';
      }))
    return "the host \"" + r.host + "\" is not a host name or an IPv4 address";
  if (r.port == 0) return std::string("the port 0 cannot be connected to");
  // The target is sent as it is written (WinHTTP is told not to escape it),
  // so it must already be what goes on the request line.
  if (r.target.empty() || r.target.front() != '/' ||
      !std::all_of(r.target.begin(), r.target.end(), [](char c) { return c > 0x20 && c < 0x7f; }) ||
      r.target.find('#') != std::string::npos)
    return "the request target \"" + r.target + "\" is not a path and query in printable ASCII";
  if (!is_token(r.method)) return "the method \"" + r.method + "\" is not an HTTP method name";
  for (const auto& [name, value] : r.headers) {
    if (!is_token(name)) return "the header name \"" + name + "\" is not a valid name";
    if (is_connection_header(name)) return "the header " + name + " is set by the connection and cannot be given";
    if (!is_header_value(value))
      return "the value of the header " + name + " holds a control character or one outside ASCII";
  }
  if (r.body && r.body->size() > 0xFFFFFFFFu) return std::string("the request body is too large to send");
  return std::nullopt;
}

std::string too_large(std::size_t max) { return "the response body is larger than " + std::to_string(max) + " bytes"; }

// A response header as text, or none when the response has no such header.
std::optional<std::wstring> query_text(HINTERNET request, DWORD which) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
  std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
  auto bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  if (!WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &bytes, WINHTTP_NO_HEADER_INDEX))
    return std::nullopt;
  text.resize(bytes / sizeof(wchar_t));
  return text;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The header lines after the status line, each split at its first colon.
std::vector<std::pair<std::string, std::string>> split_headers(std::string_view raw) {
  std::vector<std::pair<std::string, std::string>> out;
  bool status_line = true;
  while (!raw.empty()) {
    const std::size_t end = raw.find("\r\n");
    const std::string_view line = raw.substr(0, end);
    raw.remove_prefix(end == std::string_view::npos ? raw.size() : end + 2);
    if (std::exchange(status_line, false) || line.empty()) continue;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    out.emplace_back(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
  }
  return out;
}

// A response to HEAD, and 1xx, 204 and 304 responses, carry no body whatever
// length they announce.
bool has_body(std::string_view method, int status) {
  return method != "HEAD" && status >= 200 && status != 204 && status != 304;
}

class Exchange {
 public:
  explicit Exchange(FetchRequest request) : r_(std::move(request)), where_(r_.host + ":" + std::to_string(r_.port)) {}

  std::expected<FetchResponse, std::string> run() {
    if (auto refused = check(r_)) return Failure(*refused);
    if (!session()) return Failure("cannot start WinHTTP: " + winhttp_error_text(GetLastError()));
    Handle connection(WinHttpConnect(session(), widen(r_.host).c_str(), r_.port, 0));
    if (!connection.h) return Failure("cannot connect to " + where_ + ": " + winhttp_error_text(GetLastError()));
    const DWORD flags = (r_.secure ? WINHTTP_FLAG_SECURE : 0) | WINHTTP_FLAG_ESCAPE_DISABLE |
                        WINHTTP_FLAG_ESCAPE_DISABLE_QUERY;
    Handle request(WinHttpOpenRequest(connection.h, widen(r_.method).c_str(), widen(r_.target).c_str(), nullptr,
                                      WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
    if (!request.h) return failed("cannot make the request to");
    if (auto set = configure(request.h); !set) return Failure(set.error());
    for (const auto& [name, value] : r_.headers) {
      const std::wstring line = widen(name) + L": " + widen(value);
      if (!WinHttpAddRequestHeaders(request.h, line.c_str(), static_cast<DWORD>(line.size()), WINHTTP_ADDREQ_FLAG_ADD))
        return Failure("cannot add the header " + name + ": " + winhttp_error_text(GetLastError()));
    }

    const DWORD body_size = r_.body ? static_cast<DWORD>(r_.body->size()) : 0;
    void* body = r_.body && !r_.body->empty() ? r_.body->data() : WINHTTP_NO_REQUEST_DATA;
    if (!WinHttpSendRequest(request.h, WINHTTP_NO_ADDITIONAL_HEADERS, 0, body, body_size, body_size, 0))
      return failed_to_send(GetLastError());
    if (!WinHttpReceiveResponse(request.h, nullptr)) return failed_to_send(GetLastError());

    FetchResponse response;
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!WinHttpQueryHeaders(request.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
      return failed("cannot read the status of the response from");
    response.status = static_cast<int>(status);
    response.status_text = narrow(query_text(request.h, WINHTTP_QUERY_STATUS_TEXT).value_or(L""));
    response.headers = split_headers(narrow(query_text(request.h, WINHTTP_QUERY_RAW_HEADERS_CRLF).value_or(L"")));
    if (!has_body(r_.method, response.status)) return response;

    // A length counts only for a body sent as it is: with a transfer coding
    // the length header is ignored, as HTTP/1.1 says. An announced length
    // over the cap is refused before a byte of the body is read.
    std::optional<std::uint64_t> announced;
    if (!query_text(request.h, WINHTTP_QUERY_TRANSFER_ENCODING))
      if (auto length = query_text(request.h, WINHTTP_QUERY_CONTENT_LENGTH)) {
        const std::string digits = narrow(*length);
        std::uint64_t n = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        if (ec == std::errc() && end == digits.data() + digits.size() && !digits.empty()) announced = n;
      }
    if (announced && *announced > r_.max_body_bytes) return Failure(too_large(r_.max_body_bytes));
    if (auto read = read_body(request.h, response.body); !read) return Failure(read.error());
    if (announced && response.body.size() < *announced)
      return Failure("the connection to " + where_ + " closed after " + std::to_string(response.body.size()) +
                     " of the " + std::to_string(*announced) + " bytes of the response body");
    return response;
  }

 private:
  std::expected<void, std::string> configure(HINTERNET request) {
    // Redirects are answered to the caller, who decides whether the new
    // address may be fetched; the policy and the feature switch are both
    // set, as older systems know only the policy.
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    // The session has a cookie jar and would send what one answer set with
    // the next request; the caller sees Set-Cookie and sends Cookie itself.
    DWORD features = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES;
    // The user's Windows credentials are never offered to a server that
    // asks for them.
    DWORD logon = WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH;
    if (!WinHttpSetTimeouts(request, resolve_timeout_ms, connect_timeout_ms, io_timeout_ms, io_timeout_ms) ||
        !WinHttpSetOption(request, WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never) ||
        !WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features) ||
        !WinHttpSetOption(request, WINHTTP_OPTION_AUTOLOGON_POLICY, &logon, sizeof logon))
      return failed("cannot set up the request to");
    return {};
  }

  // Reads until the end of the body, refusing it once it passes the cap: at
  // most one chunk more than the cap is ever held.
  std::expected<void, std::string> read_body(HINTERNET request, std::string& body) {
    std::vector<char> buffer(read_chunk);
    while (true) {
      DWORD available = 0;
      if (!WinHttpQueryDataAvailable(request, &available)) return failed_to_read(GetLastError());
      if (available == 0) return {};
      DWORD read = 0;
      if (!WinHttpReadData(request, buffer.data(), std::min(available, read_chunk), &read))
        return failed_to_read(GetLastError());
      if (read == 0) return {};
      if (read > r_.max_body_bytes - body.size()) return Failure(too_large(r_.max_body_bytes));
      body.append(buffer.data(), read);
    }
  }

  Failure failed(std::string_view what) const {
    return Failure(std::string(what) + " " + where_ + ": " + winhttp_error_text(GetLastError()));
  }

  static bool is_timeout(DWORD code) {
    // Windows reports WinHTTP's own timeout; wine 8 passes the socket's
    // WSAETIMEDOUT through.
    return code == ERROR_WINHTTP_TIMEOUT || code == WSAETIMEDOUT;
  }

  Failure failed_to_send(DWORD code) const {
    if (is_timeout(code)) return Failure(where_ + " did not answer in time");
    if (code == ERROR_WINHTTP_NAME_NOT_RESOLVED) return Failure("cannot find the host " + r_.host);
    if (code == ERROR_WINHTTP_CANNOT_CONNECT || code == WSAECONNREFUSED)
      return Failure("cannot connect to " + where_ + ": " + winhttp_error_text(code));
    if (code == ERROR_WINHTTP_SECURE_FAILURE)
      return Failure("the secure connection to " + where_ + " failed: " + winhttp_error_text(code));
    return Failure("the request to " + where_ + " failed: " + winhttp_error_text(code));
  }

  Failure failed_to_read(DWORD code) const {
    if (is_timeout(code)) return Failure(where_ + " stopped sending the response body");
    return Failure("reading the response body from " + where_ + " failed: " + winhttp_error_text(code));
  }

  FetchRequest r_;
  std::string where_;
};

}  // namespace

void fetch(FetchRequest request, std::function<void(std::function<void()>)> post, FetchDone done) {
  struct Reply {
    std::function<void(std::function<void()>)> post;
    FetchDone done;
    void send(std::expected<FetchResponse, std::string> result) {
      post([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
    }
  };
  auto reply = std::make_shared<Reply>(Reply{std::move(post), std::move(done)});
  try {
    std::thread([request = std::move(request), reply]() mutable {
      reply->send(Exchange(std::move(request)).run());
    }).detach();
  } catch (const std::system_error& e) {
    reply->send(std::unexpected(std::string("cannot start the request's thread: ") + e.what()));
  }
}

}  // namespace tallyvine::win32
