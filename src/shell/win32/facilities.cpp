// The Win32 side of the shell's window and of the facilities: sizes and
// positions in logical pixels, monitors, the theme, dialogs, HTTP through
// WinHTTP and notifications on the notification-area icon.
#include <windows.h>

#include <WebView2.h>
#include <shellscalingapi.h>

#include <algorithm>
#include <cmath>

#include <tallyvine/win32/dialog.hpp>
#include <tallyvine/win32/file_dialog.hpp>
#include <tallyvine/win32/http_fetch.hpp>
#include <tallyvine/win32/text.hpp>

#include "backend.hpp"

namespace tallyvine::shell::win32 {

namespace {

UINT dpi_of(HWND hwnd) {
  const UINT dpi = hwnd ? GetDpiForWindow(hwnd) : 0;
  return dpi ? dpi : USER_DEFAULT_SCREEN_DPI;
}

DWORD style_of(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)); }
DWORD ex_style_of(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)); }

// A monitor as the page sees it: the monitor's pixels (the process is
// per-monitor DPI aware), and the scale as the whole factor nearest to its
// DPI over 96, at least 1, as GDK reports it on Linux.
std::optional<core::Monitor> monitor_of(HMONITOR m) {
  if (!m) return std::nullopt;
  MONITORINFOEXW info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(m, &info)) return std::nullopt;
  core::Monitor out;
  if (info.szDevice[0]) out.name = tw::narrow(info.szDevice);
  out.position = {info.rcMonitor.left, info.rcMonitor.top};
  out.size = {info.rcMonitor.right - info.rcMonitor.left, info.rcMonitor.bottom - info.rcMonitor.top};
  out.work_position = {info.rcWork.left, info.rcWork.top};
  out.work_size = {info.rcWork.right - info.rcWork.left, info.rcWork.bottom - info.rcWork.top};
  UINT dpi_x = USER_DEFAULT_SCREEN_DPI, dpi_y = USER_DEFAULT_SCREEN_DPI;
  if (FAILED(GetDpiForMonitor(m, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y))) dpi_x = USER_DEFAULT_SCREEN_DPI;
  out.scale_factor = std::max(1, static_cast<int>(std::lround(static_cast<double>(dpi_x) / USER_DEFAULT_SCREEN_DPI)));
  return out;
}

tw::MessageKind message_kind(core::MessageKind kind) {
  switch (kind) {
    case core::MessageKind::warning: return tw::MessageKind::warning;
    case core::MessageKind::error: return tw::MessageKind::error;
    case core::MessageKind::info: break;
  }
  return tw::MessageKind::info;
}

}  // namespace

// The window.

int WindowImpl::to_physical(int logical) const {
  return MulDiv(logical, static_cast<int>(dpi_of(hwnd())), USER_DEFAULT_SCREEN_DPI);
}
int WindowImpl::to_logical(int physical) const {
  return MulDiv(physical, USER_DEFAULT_SCREEN_DPI, static_cast<int>(dpi_of(hwnd())));
}

void WindowImpl::show() { native_.show(); }
void WindowImpl::hide() { native_.hide(); }
void WindowImpl::focus() { native_.focus(); }
bool WindowImpl::is_visible() const { return native_.is_visible(); }
bool WindowImpl::is_minimized() const { return native_.is_minimized(); }
bool WindowImpl::is_focused() const { return hwnd() && GetForegroundWindow() == hwnd(); }
void WindowImpl::maximize() {
  if (hwnd()) ShowWindow(hwnd(), SW_MAXIMIZE);
}
void WindowImpl::unmaximize() {
  if (hwnd() && IsZoomed(hwnd())) ShowWindow(hwnd(), SW_RESTORE);
}
bool WindowImpl::is_maximized() const { return hwnd() && IsZoomed(hwnd()); }

std::string WindowImpl::title() const {
  if (!hwnd()) return {};
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd())) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd(), text.data(), static_cast<int>(text.size()))));
  return tw::narrow(text);
}

Result<void> WindowImpl::set_title(std::string_view title) {
  if (!hwnd()) return fail("the window is closed");
  if (!SetWindowTextW(hwnd(), tw::widen(title).c_str())) return fail("SetWindowTextW failed");
  return {};
}

Size WindowImpl::inner_size() const {
  RECT client{};
  if (!hwnd() || !GetClientRect(hwnd(), &client)) return {};
  return {to_logical(client.right), to_logical(client.bottom)};
}

Result<void> WindowImpl::set_inner_size(Size size) {
  if (!hwnd()) return fail("the window is closed");
  RECT frame{0, 0, to_physical(size.width), to_physical(size.height)};
  AdjustWindowRectExForDpi(&frame, style_of(hwnd()), GetMenu(hwnd()) != nullptr, ex_style_of(hwnd()), dpi_of(hwnd()));
  if (!SetWindowPos(hwnd(), nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                    SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE))
    return fail("SetWindowPos failed: " + tw::error_text(GetLastError()));
  return {};
}

Position WindowImpl::inner_position() const {
  POINT origin{0, 0};
  if (!hwnd() || !ClientToScreen(hwnd(), &origin)) return {};
  return {origin.x, origin.y};
}

Result<void> WindowImpl::set_inner_position(Position position) {
  if (!hwnd()) return fail("the window is closed");
  const Position inner = inner_position();
  const Position outer = outer_position();
  if (!SetWindowPos(hwnd(), nullptr, position.x - (inner.x - outer.x), position.y - (inner.y - outer.y), 0, 0,
                    SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE))
    return fail("SetWindowPos failed: " + tw::error_text(GetLastError()));
  return {};
}

Position WindowImpl::outer_position() const {
  RECT r{};
  if (!hwnd() || !GetWindowRect(hwnd(), &r)) return {};
  return {r.left, r.top};
}

Size WindowImpl::outer_size() const {
  RECT r{};
  if (!hwnd() || !GetWindowRect(hwnd(), &r)) return {};
  return {to_logical(r.right - r.left), to_logical(r.bottom - r.top)};
}

Result<void> WindowImpl::set_min_size(Size size) {
  if (!hwnd()) return fail("the window is closed");
  native_.set_min_size(size.width, size.height);
  return {};
}

double WindowImpl::scale_factor() const { return static_cast<double>(dpi_of(hwnd())) / USER_DEFAULT_SCREEN_DPI; }

void WindowImpl::evaluate_script(std::string_view script) {
  if (webview_) webview_->ExecuteScript(tw::widen(script).c_str(), nullptr);
}

void WindowImpl::load_url(std::string_view url) {
  if (webview_) webview_->Navigate(tw::widen(url).c_str());
}

std::string WindowImpl::url() const {
  if (!webview_) return {};
  tw::com::EngineString source;
  if (FAILED(webview_->get_Source(source.out()))) return {};
  return tw::narrow(source.view());
}

std::string WindowImpl::committed_url() const { return committed_url_.empty() ? url() : committed_url_; }

void WindowImpl::committed() { committed_url_ = url(); }

ListenerId WindowImpl::on_event(std::function<void(const WindowEvent&)> listener) {
  listeners_[++last_id_] = std::move(listener);
  return last_id_;
}

void WindowImpl::remove_listener(ListenerId id) { listeners_.erase(id); }

void WindowImpl::fire(WindowEvent::Kind kind) {
  WindowEvent e;
  e.kind = kind;
  e.size = inner_size();
  e.position = inner_position();
  auto listeners = listeners_;  // a listener may remove itself
  for (auto& [id, fn] : listeners) fn(e);
}

// The facilities.

std::vector<Window*> AppImpl::all_windows() {
  if (!window_) return {};
  return {window_.get()};
}

bool AppImpl::is_open(const Window& window) const { return static_cast<const WindowImpl&>(window).hwnd() != nullptr; }

core::WindowTraits AppImpl::traits(Window& window) {
  const HWND hwnd = static_cast<WindowImpl&>(window).hwnd();
  core::WindowTraits t;
  if (!hwnd) return t;
  const DWORD style = style_of(hwnd);
  t.decorated = (style & WS_CAPTION) == WS_CAPTION;
  t.enabled = IsWindowEnabled(hwnd) != 0;
  t.resizable = (style & WS_THICKFRAME) != 0;
  return t;
}

bool AppImpl::prefers_dark_theme() {
  // The apps' theme of the user's personalisation settings: 0 is dark.
  DWORD light = 1;
  DWORD size = sizeof light;
  if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                   L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size) != ERROR_SUCCESS)
    return false;
  return light == 0;
}

std::vector<core::Monitor> AppImpl::monitors(Window&) {
  std::vector<core::Monitor> list;
  EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR m, HDC, LPRECT, LPARAM data) -> BOOL {
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the callback's data is the list's address.
        auto* out = reinterpret_cast<std::vector<core::Monitor>*>(data);
        if (auto monitor = monitor_of(m)) out->push_back(std::move(*monitor));
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&list));
  return list;
}

std::optional<core::Monitor> AppImpl::primary_monitor(Window&) {
  return monitor_of(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
}

std::optional<core::Monitor> AppImpl::current_monitor(Window& window) {
  const HWND hwnd = static_cast<WindowImpl&>(window).hwnd();
  return hwnd ? monitor_of(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST)) : std::nullopt;
}

std::optional<core::Monitor> AppImpl::monitor_at(Window&, Position point) {
  return monitor_of(MonitorFromPoint(POINT{point.x, point.y}, MONITOR_DEFAULTTONULL));
}

Position AppImpl::cursor_position(Window&) {
  POINT p{};
  if (!GetCursorPos(&p)) return {};
  return {p.x, p.y};
}

std::string AppImpl::engine_version() const { return engine_version_; }

// A modal dialog runs a message loop of its own. It is started from the
// window's queue, never inside the engine's event that carried the call.
void AppImpl::message_dialog(Window& window, core::MessageDialog dialog, std::function<void()> done) {
  auto& w = static_cast<WindowImpl&>(window);
  post([hwnd = w.hwnd(), dialog = std::move(dialog), done = std::move(done)] {
    tw::show_message(IsWindow(hwnd) ? hwnd : nullptr, message_kind(dialog.kind), dialog.title, dialog.message);
    done();
  });
}

void AppImpl::file_dialog(Window& window, core::FileDialog dialog, core::FileDialogDone done) {
  tw::FileDialogOptions o;
  o.save = dialog.save;
  o.directory = dialog.directory;
  o.multiple = dialog.multiple;
  o.title = std::move(dialog.title);
  for (auto& f : dialog.filters) o.filters.emplace_back(std::move(f.name), std::move(f.extensions));
  o.default_path = std::move(dialog.default_path);
  post([hwnd = static_cast<WindowImpl&>(window).hwnd(), o = std::move(o), done = std::move(done)] {
    done(tw::show_file_dialog(IsWindow(hwnd) ? hwnd : nullptr, o));
  });
}

// The request goes to exactly the parts that the scope check read: the URL is
// not written out and read again.
void AppImpl::fetch(const core::HttpRequest& request, CommandDone done) {
  const UrlParts& parts = request.url.parts();
  tw::FetchRequest r;
  r.secure = parts.scheme == "https";
  r.host = parts.host.value_or("");
  r.port = static_cast<std::uint16_t>(parts.port > 0 ? parts.port : (r.secure ? 443 : 80));
  r.target = parts.path.empty() ? "/" : parts.path;
  if (parts.query) r.target += "?" + *parts.query;
  r.method = request.method;
  r.headers = request.headers;
  r.body = request.body;
  r.max_body_bytes = request.max_body_bytes;
  tw::fetch(
      std::move(r), [this](std::function<void()> fn) { post(std::move(fn)); },
      [done = std::move(done)](std::expected<tw::FetchResponse, std::string> answer) {
        if (!answer) return done(std::unexpected("http.fetch failed: " + answer.error()));
        Json headers = Json::array();
        for (auto& [name, value] : answer->headers) headers.push_back(Json::array({name, value}));
        done(Json{{"status", answer->status},
                  {"statusText", std::move(answer->status_text)},
                  {"headers", std::move(headers)},
                  {"body", std::move(answer->body)}});
      });
}

void AppImpl::notify(const core::Notification& notification) {
  // The notification-area icon's balloon: a new one replaces the one shown,
  // which is what a tag asks for and more.
  (void)notify_on_tray(notification.title, notification.body.value_or(""));
}

}  // namespace tallyvine::shell::win32
