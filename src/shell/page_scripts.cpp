#include "page_scripts.hpp"

#include <page_bridge_scripts.hpp>
#include <tallyvine/settings.hpp>
#include <tallyvine/shell/json.hpp>

namespace tallyvine::shell::scripts {

namespace {

// A compiled script (a function expression, see web/scripts/build-bridge.mjs)
// called with its settings. The settings go in as one JSON value, never as
// script text; a JSON text is a JavaScript expression.
std::string call(std::string_view script, const Json& settings) {
  const std::string text = dump(settings);
  std::string out;
  out.reserve(script.size() + text.size() + 4);
  out.append(script).append("(").append(text).append(");\n");
  return out;
}

std::string call(std::string_view script) { return std::string(script) + "();\n"; }

// The engine's allow-list matches scheme and host only, so the scripts compare
// the page's origin with these exactly.
Json origin_list(std::span<const std::string> origins) {
  Json list = Json::array();
  for (const auto& origin : origins) list.push_back(origin);
  return list;
}

}  // namespace

std::string page_api(std::span<const std::string> trusted_origins) {
  Json settings = Json::object();
  settings["origins"] = origin_list(trusted_origins);
  return call(compiled::page_api, settings);
}

std::string isolated_bridge(std::string_view invoke_key, std::span<const std::string> trusted_origins,
                            std::span<const CallLimit> limits, std::size_t default_limit, int max_in_flight) {
  Json table = Json::object();
  for (const auto& limit : limits) table[std::string(limit.name)] = limit.max_bytes;
  Json settings = Json::object();
  settings["origins"] = origin_list(trusted_origins);
  settings["key"] = std::string(invoke_key);
  settings["handler"] = std::string(message_handler);
  settings["limits"] = std::move(table);
  settings["defaultLimit"] = default_limit;
  settings["maxInFlight"] = max_in_flight;
  return call(compiled::isolated_bridge, settings);
}

std::string opener() { return call(compiled::opener); }

std::string notifications() { return call(compiled::notifications); }

std::string development_csp(std::string_view policy) {
  Json settings = Json::object();
  settings["policy"] = std::string(policy);
  return call(compiled::development_csp, settings);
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
  const std::string product = html_escape(settings::product_name);
  return R"HTML(<!doctype html>
<html lang="es" class="dark"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>Sin conexión · )HTML" +
         product + R"HTML(</title>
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
  <p>No se pudo conectar con )HTML" +
         product + R"HTML(. Revisa tu conexión a internet e inténtalo de nuevo.</p>
  <code id="tallyvine-failed-address">)HTML" +
         a + R"HTML(</code>
  <div class="actions">
    <a class="primary" id="tallyvine-retry" href=")HTML" +
         a + R"HTML(">Reintentar</a>
    <a class="secondary" id="tallyvine-sign-in" href=")HTML" +
         html_escape(sign_in_url) + R"HTML(">Volver al inicio de sesión</a>
  </div>
</main></body></html>
)HTML";
}

std::string dispatch_event(std::string_view event, std::string_view payload_json) {
  return "window.__TALLYVINE_DISPATCH__ && window.__TALLYVINE_DISPATCH__(" + json_quote(event) + ", " +
         std::string(payload_json) + ");";
}

}  // namespace tallyvine::shell::scripts
