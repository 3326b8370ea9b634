#include "page_scripts.hpp"

#include <tallyvine/shell/json.hpp>

namespace tallyvine::shell::scripts {

namespace {

// The origins as a JavaScript array literal. The engine's allow-list matches
// scheme and host only, so every script compares the page's origin exactly.
std::string origin_list(std::span<const std::string> origins) {
  std::string out = "[";
  for (std::size_t i = 0; i < origins.size(); ++i) {
    if (i) out += ",";
    out += json_quote(origins[i]);
  }
  return out + "]";
}

}  // namespace

std::string page_api(std::span<const std::string> trusted_origins) {
  // Everything this script keeps is captured at document start, before any page
  // script runs, and its records have no prototype: a getter that a page plants
  // on Object.prototype later sees nothing go by. It holds no key; the calls go
  // as same-document messages to the isolated bridge, which alone can reach the
  // shell.
  return R"JS((() => {
  if (window.__TALLYVINE__ || !)JS" + origin_list(trusted_origins) + R"JS(.includes(window.location.origin)) return;
  const target = window;
  const post = window.postMessage;
  const Channel = MessageChannel;
  const apply = Reflect.apply;
  const create = Object.create;
  const freeze = Object.freeze;
  const define = Object.defineProperty;
  const keys = Object.keys;
  const OwnPromise = Promise;
  const OwnError = Error;
  const OwnTypeError = TypeError;
  const OwnString = String;
  const origin = window.location.origin;
  const consoleError = console.error;
  const record = (fields) => {
    const out = create(null);
    const names = keys(fields);
    for (let i = 0; i < names.length; i++) out[names[i]] = fields[names[i]];
    return out;
  };
  const handlers = create(null);
  const invoke = (name, args) =>
    new OwnPromise((resolve, reject) => {
      const channel = new Channel();
      const port = channel.port1;
      port.onmessage = (event) => {
        port.close();
        const reply = event.data;
        if (reply && reply.ok === true) resolve(reply.value === undefined ? null : reply.value);
        else reject(new OwnError(reply && typeof reply.error === "string" ? reply.error : "the shell refused " + OwnString(name)));
      };
      try {
        apply(post, target, [
          record({ tallyvine: "call-v1", name: OwnString(name), args: args === undefined ? record({}) : args }),
          origin,
          [channel.port2],
        ]);
      } catch (error) {
        port.close();
        reject(error);
      }
    });
  // A listener stops locally at once; telling the shell is best effort, since
  // the page may be going away.
  const unlisten = (id) => {
    const slot = OwnString(id);
    if (!(slot in handlers)) return OwnPromise.resolve();
    delete handlers[slot];
    return invoke("event.unlisten", record({ id })).then(() => undefined, () => undefined);
  };
  const listen = async (event, handler) => {
    if (typeof handler !== "function") throw new OwnTypeError("the handler must be a function");
    const id = await invoke("event.listen", record({ event: OwnString(event) }));
    handlers[OwnString(id)] = record({ event: OwnString(event), handler });
    return () => unlisten(id);
  };
  const emit = (event, payload) =>
    invoke("event.emit", record({ event: OwnString(event), payload: payload === undefined ? null : payload }));
  const emitTo = (to, event, payload) =>
    invoke("event.emit_to", record({ target: OwnString(to), event: OwnString(event), payload: payload === undefined ? null : payload }));
  const dispatch = (event, payload) => {
    const ids = keys(handlers);
    for (let i = 0; i < ids.length; i++) {
      const id = ids[i];
      const entry = handlers[id];
      if (!entry || entry.event !== event) continue;
      try {
        entry.handler(freeze(record({ event, id: +id, payload })));
      } catch (error) {
        apply(consoleError, console, [error]);
      }
    }
  };
  const api = freeze(record({ invoke, listen, emit, emitTo }));
  define(window, "__TALLYVINE__", record({ value: api, enumerable: false, configurable: false, writable: false }));
  define(window, "__TALLYVINE_DISPATCH__", record({ value: dispatch, enumerable: false, configurable: false, writable: false }));
})();
)JS";
}

std::string isolated_bridge(std::string_view invoke_key, std::span<const std::string> trusted_origins,
                            std::span<const CallLimit> limits, std::size_t default_limit, int max_in_flight) {
  const std::string origins = origin_list(trusted_origins);
  std::string table = "{";
  for (std::size_t i = 0; i < limits.size(); ++i) {
    if (i) table += ",";
    table += json_quote(limits[i].name) + ":" + std::to_string(limits[i].max_bytes);
  }
  table += "}";
  // This script runs in a world of its own: the page's scripts cannot see its
  // variables, its built-ins or the message handler, whatever they do to their
  // own. The engine injects it only into pages of the trusted hosts, but its
  // allow-list ignores ports, so the origin is compared here exactly.
  return R"JS((() => {
  const trusted = )JS" + origins + R"JS(;
  const origin = window.location.origin;
  if (!trusted.includes(origin)) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const shell = handlers && handlers[)JS" + json_quote(message_handler) + R"JS(];
  if (!shell) return;
  const key = )JS" + json_quote(invoke_key) + R"JS(;
  const limits = )JS" + table + R"JS(;
  const defaultLimit = )JS" + std::to_string(default_limit) + R"JS(;
  const maxInFlight = )JS" + std::to_string(max_in_flight) + R"JS(;
  let inFlight = 0;
  window.addEventListener("message", (event) => {
    // Only this document's own scripts may call: a message from a frame, or
    // from another window holding a reference to this one, is not a call.
    if (event.source !== window || event.origin !== origin) return;
    const data = event.data;
    if (!data || typeof data !== "object" || data.tallyvine !== "call-v1") return;
    const port = event.ports && event.ports[0];
    if (!port) return;
    const answer = (reply) => {
      try {
        port.postMessage(reply);
      } catch (_) {
        port.postMessage({ ok: false, error: "the shell's reply cannot be passed to the page" });
      }
      port.close();
    };
    const name = typeof data.name === "string" ? data.name : "";
    let args;
    try {
      args = JSON.stringify(data.args === undefined ? {} : data.args);
    } catch (_) {
      return answer({ ok: false, error: "the arguments of " + name + " cannot be sent to the shell" });
    }
    const limit = Object.prototype.hasOwnProperty.call(limits, name) ? limits[name] : defaultLimit;
    if (typeof args !== "string" || args.length > limit)
      return answer({ ok: false, error: "refused: the call to " + name + " is too large" });
    if (inFlight >= maxInFlight)
      return answer({ ok: false, error: "refused: too many calls to the shell at once" });
    inFlight++;
    shell.postMessage({ key, origin, name, args }).then(
      (text) => {
        inFlight--;
        let reply;
        try {
          reply = JSON.parse(text);
        } catch (_) {
          reply = { ok: false, error: "the shell sent an unreadable reply to " + name };
        }
        answer(reply);
      },
      (error) => {
        inFlight--;
        answer({ ok: false, error: String((error && error.message) || error) });
      });
  });
})();
)JS";
}

std::string opener() {
  return R"JS((() => {
  if (!window.__TALLYVINE__) return;
  const attach = () => {
    if (!document.body) return;
    document.body.addEventListener("click", (event) => {
      const start = event.target;
      const link = start instanceof Element ? start.closest("a") : null;
      if (!link) return;
      const address = link.href;
      if (!address || !/^(https?:\/\/|mailto:|tel:)/.test(address) || link.target !== "_blank") return;
      event.preventDefault();
      window.__TALLYVINE__.invoke("opener.open_url", { url: address }).catch(() => {});
    });
  };
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", attach, { once: true });
  else attach();
})();
)JS";
}

std::string dialogs() {
  return R"JS((() => {
  const shell = window.__TALLYVINE__;
  if (!shell) return;
  window.alert = (message) => {
    shell.invoke("dialog.message", { message: message === undefined ? "" : String(message) }).catch(() => {});
  };
  window.confirm = async (message) =>
    shell.invoke("dialog.confirm", { message: message === undefined ? "" : String(message) });
})();
)JS";
}

std::string notifications() {
  return R"JS((() => {
  const shell = window.__TALLYVINE__;
  if (!shell) return;
  let permission = "default";
  class ShellNotification extends EventTarget {
    constructor(title, options = {}) {
      super();
      this.title = String(title);
      this.body = options.body === undefined ? "" : String(options.body);
      this.tag = options.tag === undefined ? "" : String(options.tag);
      this.icon = options.icon === undefined ? "" : String(options.icon);
      this.data = options.data === undefined ? null : options.data;
      this.onshow = null;
      this.onerror = null;
      this.onclick = null;
      this.onclose = null;
      const fire = (type) => {
        const event = new Event(type);
        this.dispatchEvent(event);
        const handler = this["on" + type];
        if (typeof handler === "function") handler.call(this, event);
      };
      shell.invoke("notification.notify", { title: this.title, body: this.body, tag: this.tag })
        .then(() => fire("show"), () => fire("error"));
    }
    close() {}
    static get permission() {
      return permission;
    }
    static async requestPermission(callback) {
      try {
        permission = await shell.invoke("notification.request_permission", {});
      } catch (_) {
        permission = "denied";
      }
      if (typeof callback === "function") callback(permission);
      return permission;
    }
  }
  Object.defineProperty(window, "Notification", { value: ShellNotification, writable: true, configurable: true });
})();
)JS";
}

std::string development_csp(std::string_view policy) {
  return R"JS((() => {
  const add = () => {
    const meta = document.createElement("meta");
    meta.httpEquiv = "Content-Security-Policy";
    meta.content = )JS" + json_quote(policy) + R"JS(;
    document.head.prepend(meta);
  };
  if (document.head) {
    add();
    return;
  }
  const watcher = new MutationObserver(() => {
    if (!document.head) return;
    watcher.disconnect();
    add();
  });
  watcher.observe(document, { childList: true, subtree: true });
})();
)JS";
}

namespace {

std::string html_escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string no_connection_page(std::string_view address, std::string_view sign_in_url) {
  const std::string a = html_escape(address);
  return R"HTML(<!doctype html>
<html lang="es" class="dark"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>Sin conexión · Tallyvine</title>
<style>
  :root { color-scheme: dark; }
  html, body { height: 100%; margin: 0; }
  body { display: flex; align-items: center; justify-content: center; background: #0a0a0b; color: #f4f4f5;
         font-family: system-ui, -apple-system, "Segoe UI", Roboto, Ubuntu, Cantarell, sans-serif; }
  main { max-width: 28rem; margin: 1.5rem; padding: 2rem; border: 1px solid #27272a; border-radius: 1rem;
         background: linear-gradient(180deg, #141416, #0f0f11); box-shadow: 0 20px 60px rgba(0,0,0,.45); text-align: center; }
  .mark { width: 3rem; height: 3rem; margin: 0 auto 1rem; border-radius: .9rem; display: grid; place-items: center;
          background: rgba(16,185,129,.12); color: #34d399; font-size: 1.5rem; }
  h1 { margin: 0 0 .5rem; font-size: 1.35rem; font-weight: 650; }
  p { margin: 0 0 1.25rem; color: #a1a1aa; line-height: 1.5; }
  code { display: block; margin: 0 0 1.5rem; padding: .6rem .75rem; border-radius: .5rem; background: #18181b;
         color: #e4e4e7; font-size: .85rem; word-break: break-all; }
  .actions { display: flex; gap: .75rem; justify-content: center; flex-wrap: wrap; }
  a { display: inline-block; padding: .65rem 1.1rem; border-radius: .6rem; text-decoration: none; font-weight: 600; }
  a.primary { background: #10b981; color: #04130d; }
  a.secondary { border: 1px solid #3f3f46; color: #e4e4e7; }
  a:focus-visible { outline: 2px solid #34d399; outline-offset: 2px; }
</style></head>
<body><main role="alert">
  <div class="mark" aria-hidden="true">&#x21bb;</div>
  <h1>Sin conexión</h1>
  <p>No se pudo conectar con Tallyvine. Revisa tu conexión a internet e inténtalo de nuevo.</p>
  <code id="tallyvine-failed-address">)HTML" + a + R"HTML(</code>
  <div class="actions">
    <a class="primary" id="tallyvine-retry" href=")HTML" + a + R"HTML(">Reintentar</a>
    <a class="secondary" id="tallyvine-sign-in" href=")HTML" + html_escape(sign_in_url) + R"HTML(">Volver al inicio de sesión</a>
  </div>
</main></body></html>
)HTML";
}

std::string dispatch_event(std::string_view event, std::string_view payload_json) {
  return "window.__TALLYVINE_DISPATCH__ && window.__TALLYVINE_DISPATCH__(" + json_quote(event) + ", " +
         std::string(payload_json) + ");";
}

}  // namespace tallyvine::shell::scripts
