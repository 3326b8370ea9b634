#include "page_scripts.hpp"

#include <tallyvine/shell/json.hpp>

namespace tallyvine::shell::scripts {

std::string bridge(std::string_view invoke_key, std::span<const std::string> trusted_origins) {
  std::string origins = "[";
  for (std::size_t i = 0; i < trusted_origins.size(); ++i) {
    if (i) origins += ",";
    origins += json_quote(trusted_origins[i]);
  }
  origins += "]";
  // The original fetch is captured before any page script runs, so a page that
  // wraps fetch later (error reporting, service-worker helpers) never sees the
  // key go by.
  return R"JS((() => {
  if (window.__TALLYVINE__) return;
  const trusted = )JS" + origins + R"JS(;
  const key = trusted.includes(window.location.origin) ? )JS" + json_quote(invoke_key) + R"JS( : "";
  const nativeFetch = window.fetch.bind(window);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const handlers = new Map();
  const invoke = async (name, args) => {
    const response = await nativeFetch("tvipc://invoke/" + encodeURIComponent(String(name)), {
      method: "POST",
      body: stringify({ key, args: args === undefined ? {} : args }),
      cache: "no-store",
      credentials: "omit",
    });
    let reply;
    try {
      reply = parse(await response.text());
    } catch (_) {
      throw new Error("the shell sent an unreadable reply to " + String(name));
    }
    if (reply && reply.ok === true) return reply.value === undefined ? null : reply.value;
    throw new Error(reply && typeof reply.error === "string" ? reply.error : "the shell refused " + String(name));
  };
  // A listener stops locally at once; telling the shell is best effort, since
  // the page may be going away.
  const unlisten = (id) => {
    if (!handlers.delete(id)) return Promise.resolve();
    return invoke("event.unlisten", { id }).then(() => undefined, () => undefined);
  };
  const listen = async (event, handler) => {
    if (typeof handler !== "function") throw new TypeError("the handler must be a function");
    const id = await invoke("event.listen", { event: String(event) });
    handlers.set(id, { event: String(event), handler });
    return () => unlisten(id);
  };
  const emit = (event, payload) =>
    invoke("event.emit", { event: String(event), payload: payload === undefined ? null : payload });
  const emitTo = (target, event, payload) =>
    invoke("event.emit_to", { target: String(target), event: String(event), payload: payload === undefined ? null : payload });
  const dispatch = (event, payload) => {
    for (const [id, entry] of handlers) {
      if (entry.event !== event) continue;
      try {
        entry.handler({ event, id, payload });
      } catch (error) {
        console.error(error);
      }
    }
  };
  const api = Object.freeze({ invoke, listen, emit, emitTo });
  Object.defineProperty(window, "__TALLYVINE__", { value: api, enumerable: false, configurable: false, writable: false });
  Object.defineProperty(window, "__TALLYVINE_DISPATCH__", { value: dispatch, enumerable: false, configurable: false, writable: false });
})();
)JS";
}

std::string opener() {
  return R"JS((() => {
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

std::string with_channel(std::string_view policy) {
  const std::string source = " " + std::string(channel_scheme) + ":";
  std::string out(policy);
  for (std::string_view directive : {"connect-src", "default-src"}) {
    std::size_t at = 0;
    while ((at = out.find(directive, at)) != std::string::npos) {
      const bool starts = at == 0 || out[at - 1] == ' ' || out[at - 1] == ';';
      const std::size_t after = at + directive.size();
      if (starts && (after == out.size() || out[after] == ' ' || out[after] == ';')) {
        const std::size_t end = out.find(';', after);
        out.insert(end == std::string::npos ? out.size() : end, source);
        return out;
      }
      at = after;
    }
  }
  return out;
}

std::string dispatch_event(std::string_view event, std::string_view payload_json) {
  return "window.__TALLYVINE_DISPATCH__ && window.__TALLYVINE_DISPATCH__(" + json_quote(event) + ", " +
         std::string(payload_json) + ");";
}

}  // namespace tallyvine::shell::scripts
