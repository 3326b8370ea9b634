#include <tallyvine/updater/winhttp.hpp>

#include <windows.h>
#include <winhttp.h>
#include <winsock2.h>

#include <array>
#include <charconv>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace tallyvine::updater {

namespace {

std::unexpected<Error> bad_url(std::string_view why) {
  return fail(Code::bad_url, "La dirección de actualización no es válida: " + std::string(why) + ".");
}

// The system's text for a WinHTTP error; WinHTTP's own codes (12000 and up)
// have their texts in winhttp.dll, not in the system's table.
std::string error_text(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM;
  HMODULE module = nullptr;
  if (code >= WINHTTP_ERROR_BASE && code <= WINHTTP_ERROR_LAST) {
    module = GetModuleHandleW(L"winhttp.dll");
    if (module) flags |= FORMAT_MESSAGE_FROM_HMODULE;
  }
  const DWORD n = FormatMessageW(flags, module, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);  // NOLINT
  std::wstring wide = n ? std::wstring(buffer, n) : std::wstring();
  if (buffer) LocalFree(buffer);
  while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ' || wide.back() == L'.'))
    wide.pop_back();
  std::string text;
  if (!wide.empty()) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                         nullptr);
    text.resize(static_cast<std::size_t>(size));
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr, nullptr);
  }
  return text.empty() ? "error " + std::to_string(code) : text + " (" + std::to_string(code) + ")";
}

constexpr DWORD chunk_size = DWORD{128} * 1024;

}  // namespace

Result<WinUrl> parse_url(std::string_view text, const UrlPolicy& policy) {
  if (text.empty() || text.size() > 8192) return bad_url("no se puede leer");
  // WinHttpOpenRequest escapes some characters of the path on its own; an
  // address that needs that is not one the feed publishes, so it is refused
  // rather than sent in a form that was not checked.
  for (const char c : text)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return bad_url("contiene caracteres no permitidos");
  const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0);
  if (size <= 0) return bad_url("contiene caracteres no permitidos");
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), wide.data(), size);

  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  // Lengths of -1 ask for pointers into `wide` instead of copies.
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUserNameLength = static_cast<DWORD>(-1);
  parts.dwPasswordLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts)) return bad_url("no se puede leer");
  if (!parts.lpszHostName || parts.dwHostNameLength == 0) return bad_url("no tiene servidor");
  // An empty user ("https://@host/") leaves no user name in the parts, so the
  // authority itself is looked at too.
  const std::size_t authority = wide.find(L"://");
  const std::size_t authority_end = authority == std::wstring::npos ? std::wstring::npos
                                                                    : wide.find_first_of(L"/?#", authority + 3);
  const bool at_sign = authority != std::wstring::npos &&
                       wide.substr(authority + 3, authority_end - (authority + 3)).find(L'@') != std::wstring::npos;
  if (parts.dwUserNameLength > 0 || parts.dwPasswordLength > 0 || at_sign) return bad_url("lleva usuario o contraseña");
  WinUrl url;
  url.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  url.port = parts.nPort;
  if (parts.lpszUrlPath) url.target.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  if (parts.lpszExtraInfo) url.target.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (auto hash = url.target.find(L'#'); hash != std::wstring::npos) url.target.erase(hash);
  if (url.target.empty()) url.target = L"/";
  if (parts.nScheme == INTERNET_SCHEME_HTTPS) {
    url.secure = true;
    return url;
  }
  if (parts.nScheme == INTERNET_SCHEME_HTTP && policy.allow_loopback_http && url.host == L"127.0.0.1") return url;
  return bad_url("solo se admite https");
}

struct WinHttpSession::Shared {
  HINTERNET handle = nullptr;
  Post post;
  ~Shared() {
    if (handle) WinHttpCloseHandle(handle);
  }
};

WinHttpSession::WinHttpSession(std::string_view user_agent, Post post) : shared_(std::make_shared<Shared>()) {
  shared_->post = std::move(post);
  const std::wstring agent(user_agent.begin(), user_agent.end());
  // The system's proxy settings, as the user's browser would use them;
  // systems older than Windows 8.1 (and wine) know only the default proxy.
  shared_->handle = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                WINHTTP_NO_PROXY_BYPASS, 0);
  if (!shared_->handle)
    shared_->handle = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, 0);
}

bool WinHttpSession::valid() const { return shared_->handle != nullptr; }

namespace {

// One GET on its own thread, in WinHTTP's blocking mode. The stall timeout is
// WinHTTP's own receive timeout (and its connect and send timeouts), which
// covers the wait for the headers and each wait for more of the body.
//
// cancel() answers the caller at once and closes the request handle, which
// ends a blocked WinHTTP call on Windows. Where closing does not end it (wine
// keeps the call going until its timeout), the thread finishes later on its
// own, and nothing of it reaches the caller any more: the mutex orders the
// sink, the events and `done` against cancel(), so after cancel() returns no
// sink call and no event follows.
class Job final : public Transfer, public std::enable_shared_from_this<Job> {
 public:
  Job(std::shared_ptr<WinHttpSession::Shared> session, WinUrl url, TransferLimits limits, ProgressEvents events,
      ChunkSink sink, TransferDone done)
      : session_(std::move(session)),
        url_(std::move(url)),
        limits_(limits),
        events_(std::move(events)),
        sink_(std::move(sink)),
        done_(std::move(done)) {}

  ~Job() override { close_handles(); }
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  void start() {
    std::thread([self = shared_from_this()] { self->run(); }).detach();
  }

  void cancel() override {
    std::lock_guard lock(mutex_);
    if (finished_) return;
    finished_ = true;
    if (request_) {
      WinHttpCloseHandle(request_);
      request_ = nullptr;
    }
    deliver(fail(Code::cancelled, "La descarga de la actualización se canceló."));
  }

 private:
  void run() {
    Result<std::uint64_t> result = fetch();
    std::lock_guard lock(mutex_);
    if (finished_) return;
    finished_ = true;
    if (result && events_.finished) session_->post(events_.finished);
    deliver(std::move(result));
  }

  // Called with the mutex held, once.
  void deliver(Result<std::uint64_t> result) {
    session_->post([done = std::move(done_), result = std::move(result)]() mutable { done(std::move(result)); });
    events_ = {};
    sink_ = nullptr;
  }

  void close_handles() {
    if (request_) WinHttpCloseHandle(request_);
    if (connection_) WinHttpCloseHandle(connection_);
    request_ = connection_ = nullptr;
  }

  // The request handle for the next blocking call, or none once cancelled.
  HINTERNET live_request() {
    std::lock_guard lock(mutex_);
    return finished_ ? nullptr : request_;
  }

  std::unexpected<Error> failure(DWORD code, bool in_body) const {
    // Windows reports the receive timeout as ERROR_WINHTTP_TIMEOUT; wine 8
    // passes the socket's own WSAETIMEDOUT through.
    if (code == ERROR_WINHTTP_TIMEOUT || code == WSAETIMEDOUT)
      return fail(Code::stalled, "La descarga de la actualización se detuvo: el servidor dejó de enviar datos.");
    if (in_body && code == ERROR_WINHTTP_CONNECTION_ERROR)
      return fail(Code::truncated, "La descarga de la actualización quedó incompleta: la conexión se cortó.");
    return fail(Code::network, "No se pudo descargar la actualización: " + error_text(code));
  }

  std::optional<std::wstring> header(HINTERNET request, DWORD which) const {
    std::array<wchar_t, 64> buffer{};
    DWORD size = sizeof buffer;
    if (!WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, buffer.data(), &size,
                             WINHTTP_NO_HEADER_INDEX))
      return std::nullopt;
    return std::wstring(buffer.data(), size / sizeof(wchar_t));
  }

  Result<std::uint64_t> fetch() {
    if (!session_->handle) return failure(GetLastError(), false);
    {
      std::lock_guard lock(mutex_);
      connection_ = WinHttpConnect(session_->handle, url_.host.c_str(), url_.port, 0);
      if (!connection_) return failure(GetLastError(), false);
      request_ = WinHttpOpenRequest(connection_, L"GET", url_.target.c_str(), nullptr, WINHTTP_NO_REFERER,
                                    WINHTTP_DEFAULT_ACCEPT_TYPES, url_.secure ? WINHTTP_FLAG_SECURE : 0);
      if (!request_) return failure(GetLastError(), false);
      const int ms = static_cast<int>(limits_.stall_timeout.count());
      // The signature covers the bytes as published: WinHTTP decodes no
      // content coding unless asked to, and no redirect leads elsewhere.
      DWORD features = WINHTTP_DISABLE_REDIRECTS;
      if (!WinHttpSetTimeouts(request_, ms, ms, ms, ms) ||
          !WinHttpSetOption(request_, WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features))
        return failure(GetLastError(), false);
    }
    HINTERNET request = live_request();
    if (!request) return fail(Code::cancelled, "");
    if (!WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(request, nullptr))
      return failure(GetLastError(), false);

    DWORD status = 0;
    DWORD size = sizeof status;
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
      return failure(GetLastError(), false);
    if (status != HTTP_STATUS_OK)
      return fail(Code::network,
                  "El servidor de actualizaciones respondió con el estado HTTP " + std::to_string(status) + ".");
    // A length counts only for a body sent as it is: with a transfer coding
    // the length header is ignored, as HTTP/1.1 says.
    std::optional<std::uint64_t> total;
    if (!header(request, WINHTTP_QUERY_TRANSFER_ENCODING)) {
      if (auto length = header(request, WINHTTP_QUERY_CONTENT_LENGTH)) {
        const std::string digits(length->begin(), length->end());
        std::uint64_t n = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty())
          return fail(Code::network, "No se pudo descargar la actualización: la longitud anunciada no es válida.");
        total = n;
      }
    }
    if (total && *total > limits_.max_bytes) return too_large(limits_.max_bytes);
    if (!post_event([&] {
          if (events_.started) session_->post([started = events_.started, total] { started(total); });
        }))
      return fail(Code::cancelled, "");

    std::vector<std::byte> buffer(chunk_size);
    std::uint64_t received = 0;
    while (true) {
      request = live_request();
      if (!request) return fail(Code::cancelled, "");
      DWORD available = 0;
      if (!WinHttpQueryDataAvailable(request, &available)) return failure(GetLastError(), true);
      if (available == 0) break;
      DWORD read = 0;
      if (!WinHttpReadData(request, buffer.data(), std::min(available, chunk_size), &read))
        return failure(GetLastError(), true);
      if (read == 0) break;
      received += read;
      if (received > limits_.max_bytes || (total && received > *total)) return too_large(limits_.max_bytes);
      Result<void> sunk;
      if (!post_event([&] {
            sunk = sink_(std::span<const std::byte>(buffer.data(), read));
            if (sunk && events_.progress) session_->post([progress = events_.progress, read] { progress(read); });
          }))
        return fail(Code::cancelled, "");
      if (!sunk) return std::unexpected(std::move(sunk.error()));
    }
    if (total && received < *total)
      return fail(Code::truncated, "La descarga de la actualización quedó incompleta: la conexión se cortó.");
    return received;
  }

  // Runs `fn` under the mutex unless the transfer was cancelled; false then.
  template <class Fn>
  bool post_event(Fn fn) {
    std::lock_guard lock(mutex_);
    if (finished_) return false;
    fn();
    return true;
  }

  std::shared_ptr<WinHttpSession::Shared> session_;
  WinUrl url_;
  TransferLimits limits_;
  ProgressEvents events_;
  ChunkSink sink_;
  TransferDone done_;
  std::mutex mutex_;
  bool finished_ = false;
  HINTERNET connection_ = nullptr;
  HINTERNET request_ = nullptr;
};

}  // namespace

std::shared_ptr<Transfer> transfer(WinHttpSession& session, const WinUrl& url, const TransferLimits& limits,
                                   ProgressEvents events, ChunkSink sink, TransferDone done) {
  auto job = std::make_shared<Job>(session.shared_, url, limits, std::move(events), std::move(sink), std::move(done));
  job->start();
  return job;
}

std::shared_ptr<Transfer> fetch_text(WinHttpSession& session, const WinUrl& url, const TransferLimits& limits,
                                     TextDone done) {
  // The sink runs on the transfer's thread and `done` on the caller's; the
  // text is handed over only after the transfer's last sink call.
  TextCollector collect = collect_text(std::move(done));
  return transfer(session, url, limits, {}, std::move(collect.sink), std::move(collect.done));
}

}  // namespace tallyvine::updater
