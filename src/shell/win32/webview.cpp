#include "tallyvine/win32/webview.hpp"

#include <windows.h>

#include <objbase.h>
#include <shlwapi.h>

#include <WebView2.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include <tallyvine/shell/json_depth.hpp>
#include <tallyvine/win32/text.hpp>

#include "webview_com.hpp"

namespace tallyvine::win32 {

namespace {

using shell::fail;

// The tags of the bridge's two messages, in version 1 of their form. The call
// tag is the one that the page's API puts on its same-document messages.
constexpr std::string_view call_tag = "call-v1";
constexpr std::string_view reply_tag = "reply-v1";

std::string hresult_text(HRESULT result) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  return code;
}

std::string_view reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    default: return "Internal Server Error";
  }
}

}  // namespace

struct WebViewAdapter::State : std::enable_shared_from_this<State> {
  ICoreWebView2* webview = nullptr;  // one reference held
  ICoreWebView2Environment* environment = nullptr;
  WebViewSettings settings;
  WebViewHooks hooks;
  // Counts the top-level documents: a reply is for the document that made the
  // call, never for one that replaced it.
  std::uint64_t document = 0;
  EventRegistrationToken message_token{}, resource_token{}, navigation_token{}, new_window_token{}, content_token{};

  ~State() {
    if (webview) {
      webview->remove_WebMessageReceived(message_token);
      webview->remove_WebResourceRequested(resource_token);
      webview->remove_NavigationStarting(navigation_token);
      webview->remove_NewWindowRequested(new_window_token);
      webview->remove_ContentLoading(content_token);
      webview->Release();
    }
    if (environment) environment->Release();
  }

  HRESULT on_message(ICoreWebView2WebMessageReceivedEventArgs* args);
  void send_reply(std::uint64_t for_document, const std::string& origin, std::uint64_t id, std::string_view reply);
  HRESULT on_resource(ICoreWebView2WebResourceRequestedEventArgs* args);
  HRESULT answer(ICoreWebView2WebResourceRequestedEventArgs* args, int status, const std::string& headers,
                 std::string_view body);
  HRESULT on_navigation(ICoreWebView2NavigationStartingEventArgs* args);
  HRESULT on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args);
};

const std::string* trusted_origin_of(std::string_view address, std::span<const std::string> origins) {
  for (const std::string& origin : origins) {
    if (origin.empty() || !address.starts_with(origin)) continue;
    if (address.size() == origin.size()) return &origin;
    const char next = address[origin.size()];
    if (next == '/' || next == '?' || next == '#') return &origin;
  }
  return nullptr;
}

HRESULT WebViewAdapter::State::on_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
  // The sender is who the engine says it is. Whatever the message claims is
  // read only once its document's address lies on a trusted origin.
  com::EngineString source;
  if (FAILED(args->get_Source(source.out()))) return S_OK;
  const std::string address = narrow(source.view());
  const std::string* origin = trusted_origin_of(address, settings.trusted_origins);
  if (!origin) return S_OK;
  com::EngineString message;
  // The bridge posts text; anything else did not come from it.
  if (FAILED(args->TryGetWebMessageAsString(message.out()))) return S_OK;
  // Each UTF-16 unit is at least one byte of UTF-8: a text too long in either
  // form is dropped before it is converted or parsed.
  if (message.view().size() > settings.max_message_bytes) return S_OK;
  const std::string text = narrow(message.view());
  if (text.size() > settings.max_message_bytes) return S_OK;
  // The envelope is one flat object; its arguments are text inside it. A
  // deeper text is refused by one scan before anything is built from it.
  if (shell::nests_deeper_than<nlohmann::json>(text, 1)) return S_OK;
  const auto envelope = nlohmann::json::parse(text, nullptr, false);
  if (!envelope.is_object()) return S_OK;
  const auto tag = envelope.find("tallyvine");
  const auto id = envelope.find("id");
  const auto name = envelope.find("name");
  const auto call_args = envelope.find("args");
  if (tag == envelope.end() || !tag->is_string() || tag->get<std::string>() != call_tag || id == envelope.end() ||
      !id->is_number_unsigned() || name == envelope.end() || !name->is_string() || call_args == envelope.end() ||
      !call_args->is_string())
    return S_OK;
  if (!hooks.call) return S_OK;
  WebViewCall call{*origin, address, name->get<std::string>(), call_args->get<std::string>()};
  hooks.call(call, [weak = weak_from_this(), for_document = document, origin = *origin,
                    number = id->get<std::uint64_t>()](std::string_view reply) {
    if (auto self = weak.lock()) self->send_reply(for_document, origin, number, reply);
  });
  return S_OK;
}

void WebViewAdapter::State::send_reply(std::uint64_t for_document, const std::string& origin, std::uint64_t id,
                                       std::string_view reply) {
  // PostWebMessageAsJson goes to whatever top-level document is shown now.
  // A reply to a document that has been replaced is dropped, and so is one
  // when the document shown is not on the caller's origin (the engine may
  // have committed it before telling us).
  if (for_document != document) return;
  com::EngineString shown;
  if (FAILED(webview->get_Source(shown.out()))) return;
  const std::string address = narrow(shown.view());
  const std::string* now = trusted_origin_of(address, settings.trusted_origins);
  if (!now || *now != origin) return;
  std::string json = "{\"tallyvine\":\"";
  json += reply_tag;
  json += "\",\"id\":" + std::to_string(id) + ",\"reply\":";
  json += reply;
  json += '}';
  webview->PostWebMessageAsJson(widen(json).c_str());
}

HRESULT WebViewAdapter::State::answer(ICoreWebView2WebResourceRequestedEventArgs* args, int status,
                                      const std::string& headers, std::string_view body) {
  // SHCreateMemStream copies the bytes: the stream owns its own.
  IStream* stream = SHCreateMemStream(reinterpret_cast<const BYTE*>(body.data()), static_cast<UINT>(body.size()));
  if (!stream) return E_OUTOFMEMORY;
  com::Ptr<ICoreWebView2WebResourceResponse> response;
  const HRESULT made = environment->CreateWebResourceResponse(stream, status, widen(reason_phrase(status)).c_str(),
                                                              widen(headers).c_str(), response.out());
  stream->Release();
  if (FAILED(made)) return made;
  return args->put_Response(response.get());
}

HRESULT WebViewAdapter::State::on_resource(ICoreWebView2WebResourceRequestedEventArgs* args) {
  com::Ptr<ICoreWebView2WebResourceRequest> request;
  if (FAILED(args->get_Request(request.out())) || !request) return S_OK;
  com::EngineString uri;
  if (FAILED(request->get_Uri(uri.out()))) return S_OK;
  // The filter's wildcard is a pattern over the whole address; the address is
  // checked here exactly, and one that is not on the local origin is left to
  // the engine.
  const std::string address = narrow(uri.view());
  const std::string& local = settings.local_origin;
  if (!address.starts_with(local) || address.size() == local.size() || address[local.size()] != '/') return S_OK;

  // The headers are one text, a line each, as CreateWebResourceResponse takes them.
  std::string fixed;
  for (const auto& [name, value] : settings.response_headers) fixed.append(name).append(": ").append(value) += '\n';
  // This origin only serves files: another method, or a request with a body,
  // is refused without reading anything of it.
  com::EngineString method;
  if (FAILED(request->get_Method(method.out()))) return S_OK;
  const bool head = method.view() == L"HEAD";
  if (method.view() != L"GET" && !head)
    return answer(args, 405, "Content-Type: text/plain; charset=utf-8\nAllow: GET, HEAD\n" + fixed,
                  "method not allowed");
  com::Ptr<IStream> content;
  if (SUCCEEDED(request->get_Content(content.out())) && content)
    return answer(args, 400, "Content-Type: text/plain; charset=utf-8\n" + fixed,
                  "a request to this origin carries no body");

  // The engine's address is percent-encoded as sent; the path rule decodes it
  // once, and drops the query and fragment itself.
  const bundle::Response r = bundle::serve(*settings.bundle, std::string_view(address).substr(local.size()),
                                           settings.policy);
  std::string headers = "Content-Type: " + r.content_type + "\n";
  if (r.csp) headers += "Content-Security-Policy: " + *r.csp + "\n";
  headers += fixed;
  return answer(args, r.status, headers, head ? std::string_view() : std::string_view(r.body));
}

HRESULT WebViewAdapter::State::on_navigation(ICoreWebView2NavigationStartingEventArgs* args) {
  // NavigationStarting of the webview is the top-level document's only (frames
  // have their own event, not subscribed: payment frames go where they go),
  // and it is raised again for each redirect, so the rule sees every address
  // the document passes through before any of it is shown.
  com::EngineString uri;
  if (FAILED(args->get_Uri(uri.out()))) return args->put_Cancel(TRUE);
  const std::string address = narrow(uri.view());
  const shell::TopLevelNavigation verdict = hooks.navigation ? hooks.navigation(address)
                                                             : shell::TopLevelNavigation::drop;
  switch (verdict) {
    case shell::TopLevelNavigation::stay: return S_OK;
    case shell::TopLevelNavigation::open_outside:
      if (hooks.open_outside) hooks.open_outside(address);
      break;
    case shell::TopLevelNavigation::drop: break;
  }
  return args->put_Cancel(TRUE);
}

HRESULT WebViewAdapter::State::on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args) {
  // There is exactly one window for the life of the process: the engine makes
  // no other. A web address that the user asked for (a click, not a script on
  // its own) goes to the system browser; anything else opens nothing.
  const HRESULT handled = args->put_Handled(TRUE);
  com::EngineString uri;
  BOOL user = FALSE;
  if (SUCCEEDED(args->get_Uri(uri.out())) && SUCCEEDED(args->get_IsUserInitiated(&user)) && user) {
    const std::string address = narrow(uri.view());
    if ((address.starts_with("https://") || address.starts_with("http://")) && hooks.open_outside)
      hooks.open_outside(address);
  }
  return handled;
}

WebViewAdapter::WebViewAdapter(std::shared_ptr<State> state) : state_(std::move(state)) {}

WebViewAdapter::~WebViewAdapter() = default;

shell::Result<std::unique_ptr<WebViewAdapter>> WebViewAdapter::attach(ICoreWebView2* webview,
                                                                      ICoreWebView2Environment* environment,
                                                                      WebViewSettings settings, WebViewHooks hooks) {
  if (!webview || !environment) return fail("the webview is not there");
  auto state = std::make_shared<State>();
  webview->AddRef();
  state->webview = webview;
  environment->AddRef();
  state->environment = environment;
  state->settings = std::move(settings);
  state->hooks = std::move(hooks);
  std::weak_ptr<State> weak = state;
  const auto failed = [](std::string_view what, HRESULT result) {
    return fail("cannot " + std::string(what) + " (" + hresult_text(result) + ")");
  };

  // The local origin's requests are answered from memory, the service
  // worker's own included: the plain filter of AddWebResourceRequestedFilter
  // sees documents only (their frames and dedicated workers), and a service
  // worker request that it let through would go to whatever program listens
  // on the port. A runtime without the source-kind filter is refused rather
  // than half served.
  if (state->settings.bundle) {
    com::Ptr<ICoreWebView2_22> sources;
    HRESULT r = webview->QueryInterface(IID_ICoreWebView2_22, reinterpret_cast<void**>(sources.out()));
    if (FAILED(r) || !sources)
      return fail("the WebView2 runtime is too old to serve the app's service worker (" + hresult_text(r) + ")");
    r = sources->AddWebResourceRequestedFilterWithRequestSourceKinds(
        widen(state->settings.local_origin + "/*").c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
        COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL);
    if (FAILED(r)) return failed("filter the local origin's requests", r);
    r = com::with_handler<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                          ICoreWebView2WebResourceRequestedEventArgs*>(
        IID_ICoreWebView2WebResourceRequestedEventHandler,
        [weak](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
          auto self = weak.lock();
          return self && args ? self->on_resource(args) : S_OK;
        },
        [&](auto* handler) { return webview->add_WebResourceRequested(handler, &state->resource_token); });
    if (FAILED(r)) return failed("serve the local origin", r);
  }

  HRESULT r = com::with_handler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                                ICoreWebView2WebMessageReceivedEventArgs*>(
      IID_ICoreWebView2WebMessageReceivedEventHandler,
      [weak](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
        auto self = weak.lock();
        return self && args ? self->on_message(args) : S_OK;
      },
      [&](auto* handler) { return webview->add_WebMessageReceived(handler, &state->message_token); });
  if (FAILED(r)) return failed("receive the page's calls", r);

  r = com::with_handler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                        ICoreWebView2NavigationStartingEventArgs*>(
      IID_ICoreWebView2NavigationStartingEventHandler,
      [weak](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        auto self = weak.lock();
        return self && args ? self->on_navigation(args) : S_OK;
      },
      [&](auto* handler) { return webview->add_NavigationStarting(handler, &state->navigation_token); });
  if (FAILED(r)) return failed("watch the window's navigations", r);

  r = com::with_handler<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                        ICoreWebView2NewWindowRequestedEventArgs*>(
      IID_ICoreWebView2NewWindowRequestedEventHandler,
      [weak](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
        auto self = weak.lock();
        return self && args ? self->on_new_window(args) : S_OK;
      },
      [&](auto* handler) { return webview->add_NewWindowRequested(handler, &state->new_window_token); });
  if (FAILED(r)) return failed("refuse new windows", r);

  // ContentLoading is raised once per top-level document, before its
  // content, and not for a same-document navigation.
  r = com::with_handler<ICoreWebView2ContentLoadingEventHandler, ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*>(
      IID_ICoreWebView2ContentLoadingEventHandler,
      [weak](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) {
        if (auto self = weak.lock()) {
          ++self->document;
          if (self->hooks.document_committed) self->hooks.document_committed();
        }
        return S_OK;
      },
      [&](auto* handler) { return webview->add_ContentLoading(handler, &state->content_token); });
  if (FAILED(r)) return failed("follow the window's documents", r);

  // The scripts, bridge first. Their completion is not waited for: a script
  // added before a navigation starts runs in that navigation's documents.
  std::vector<std::string> scripts{bridge_script(state->settings.trusted_origins)};
  for (const std::string& s : state->settings.page_scripts)
    scripts.push_back(top_document_script(s, state->settings.trusted_origins));
  for (const std::string& script : scripts) {
    r = webview->AddScriptToExecuteOnDocumentCreated(widen(script).c_str(), nullptr);
    if (FAILED(r)) return failed("add the page scripts", r);
  }
  return std::unique_ptr<WebViewAdapter>(new WebViewAdapter(std::move(state)));
}

std::string top_document_script(std::string_view script, std::span<const std::string> trusted_origins) {
  // Scripts added to document creation run in every frame of every origin,
  // before the page's own: the guard reads the window's place and origin while
  // they are still the engine's.
  const std::string origins = nlohmann::json(std::vector<std::string>(trusted_origins.begin(), trusted_origins.end()))
                                  .dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  std::string out = "(function () {\n\"use strict\";\nif (window !== window.top || " + origins +
                    ".indexOf(window.location.origin) < 0) return;\n";
  out += script;
  out += "\n})();\n";
  return out;
}

std::string bridge_script(std::span<const std::string> trusted_origins) {
  // The page's API posts each call to its own window with a port for the
  // reply. This script takes only messages from this same window and origin,
  // numbers them and posts them to the engine's channel as text; the shell's
  // reply, matched by number, goes back on the call's port. It holds nothing
  // the page's own scripts may not know: the shell takes the caller from the
  // engine, not from the message.
  static constexpr std::string_view body = R"(var win = window;
var webview = win.chrome && win.chrome.webview;
if (!webview) return;
var origin = win.location.origin;
var apply = Reflect.apply, stringify = JSON.stringify;
var post = webview.postMessage, listen = webview.addEventListener;
var portPost = MessagePort.prototype.postMessage, portClose = MessagePort.prototype.close;
var mapGet = Map.prototype.get, mapSet = Map.prototype.set, mapDelete = Map.prototype.delete;
var pending = new Map();
var next = 0;
function answer(port, reply) {
  try {
    apply(portPost, port, [reply]);
  } catch (error) {
    apply(portPost, port, [{ ok: false, error: "the shell's reply cannot be passed to the page" }]);
  }
  apply(portClose, port, []);
}
win.addEventListener("message", function (event) {
  if (event.source !== win || event.origin !== origin) return;
  var data = event.data;
  if (!data || typeof data !== "object" || data.tallyvine !== "call-v1") return;
  var port = event.ports && event.ports[0];
  if (!port) return;
  var name = typeof data.name === "string" ? data.name : "";
  var args;
  try {
    args = stringify(data.args === undefined ? {} : data.args);
  } catch (error) {
    return answer(port, { ok: false, error: "the arguments of " + name + " cannot be sent to the shell" });
  }
  if (typeof args !== "string")
    return answer(port, { ok: false, error: "the arguments of " + name + " cannot be sent to the shell" });
  next += 1;
  apply(mapSet, pending, [next, port]);
  apply(post, webview, [stringify({ tallyvine: "call-v1", id: next, name: name, args: args })]);
});
apply(listen, webview, ["message", function (event) {
  var data = event.data;
  if (!data || typeof data !== "object" || data.tallyvine !== "reply-v1") return;
  var port = apply(mapGet, pending, [data.id]);
  if (!port) return;
  apply(mapDelete, pending, [data.id]);
  answer(port, data.reply);
}]);)";
  return top_document_script(body, trusted_origins);
}

}  // namespace tallyvine::win32
