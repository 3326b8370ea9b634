#include <tallyvine/bundle/bundle.hpp>

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

namespace tallyvine::bundle {
namespace {

template <class T>
const T* find_sorted(std::span<const T> items, std::string_view key) {
  auto it = std::lower_bound(items.begin(), items.end(), key,
                             [](const T& item, std::string_view k) { return item.key < k; });
  return it != items.end() && it->key == key ? &*it : nullptr;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Invalid escapes are kept as written, as browsers do.
std::string percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '%' && i + 2 < in.size()) {
      int hi = hex_value(in[i + 1]), lo = hex_value(in[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += in[i];
  }
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

const Asset* find(const Tables& tables, std::string_view key) { return find_sorted(tables.assets, key); }

const PageHashes* find_page(const Tables& tables, std::string_view key) { return find_sorted(tables.pages, key); }

Resolution resolve(const Tables& tables, std::string_view path) {
  // The query string and fragment play no part in the lookup.
  path = path.substr(0, path.find_first_of("?#"));
  // Most requests name an asset key exactly (scripts, payloads, the router's
  // prefetches); they skip the decoding and the fallbacks below.
  if (path.size() > 1 && path.front() == '/' && path.back() != '/' && path.find('%') == std::string_view::npos) {
    if (const Asset* a = find(tables, path)) return {a, std::string(path.substr(1))};
  }
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string decoded = percent_decode(path);
  Resolution r;
  if (decoded.empty()) {
    r.candidate = "index.html";
  } else {
    r.candidate = decoded.front() == '/' ? decoded.substr(1) : decoded;
  }
  // The ".html" form comes before the folder form: "/404" must reach "/404.html".
  const std::array<std::string, 4> keys{"/" + r.candidate, "/" + r.candidate + ".html",
                                        "/" + r.candidate + "/index.html", std::string("/index.html")};
  for (const auto& key : keys) {
    if (const Asset* a = find(tables, key)) {
      r.asset = a;
      break;
    }
  }
  return r;
}

std::string_view content_type_for(std::string_view key) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".txt", "text/plain; charset=utf-8"},
      {".json", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".png", "image/png"},
      {".webp", "image/webp"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".map", "application/json"},
  };
  auto slash = key.rfind('/');
  auto name = slash == std::string_view::npos ? key : key.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    auto ext = name.substr(dot);
    for (const auto& [e, type] : kTypes) {
      if (e == ext) return type;
    }
  }
  return "application/octet-stream";
}

std::string compose_csp(std::string_view policy, std::span<const std::string_view> script_hashes,
                        std::span<const std::string_view> page_hashes) {
  std::string out;
  out.reserve(policy.size() + 56 * (script_hashes.size() + page_hashes.size()));
  size_t pos = 0;
  bool first = true;
  while (pos < policy.size()) {
    size_t end = policy.find(';', pos);
    if (end == std::string_view::npos) end = policy.size();
    std::string_view directive = trim(policy.substr(pos, end - pos));
    pos = end + 1;
    if (directive.empty()) continue;
    if (!first) out += "; ";
    first = false;
    out += directive;
    auto name = directive.substr(0, directive.find(' '));
    if (name == "script-src") {
      for (auto h : script_hashes) (out += ' ') += h;
      for (auto h : page_hashes) (out += ' ') += h;
    }
  }
  out += ';';
  return out;
}

bool decompress(const Asset& asset, std::string& out) {
  // resize_and_overwrite skips the zero fill that resize would do: the decoder
  // writes every byte anyway. GCC 12's libstdc++ hands the callback the new
  // capacity rather than the requested size, so the size is taken from the asset.
  const size_t want = asset.plain_size;
  bool ok = false;
  out.resize_and_overwrite(want, [&](char* p, size_t) {
    size_t size = want;
    ok = BrotliDecoderDecompress(asset.size, asset.data, &size, reinterpret_cast<uint8_t*>(p)) ==
             BROTLI_DECODER_RESULT_SUCCESS &&
         size == want;
    return ok ? want : 0;
  });
  return ok;
}

bool is_page_address(std::string_view candidate) {
  // A page address names a route, not a file: its last segment has no extension
  // (or is an HTML document). "/" and "/pricing" are pages, "/app.js" is not.
  auto slash = candidate.rfind('/');
  auto name = slash == std::string_view::npos ? candidate : candidate.substr(slash + 1);
  auto dot = name.rfind('.');
  return dot == std::string_view::npos || name.substr(dot) == ".html";
}

Response serve(const Tables& tables, std::string_view path, std::string_view policy) {
  Response response;
  Resolution r = resolve(tables, path);
  if (!r.asset) {
    // A page the bundle does not have gets the bundle's own not-found page, which
    // leads back into the app; the window would otherwise be left on a bare line of
    // text with no way out. A missing file (a script, a payload, an image) keeps
    // the plain answer, which is what the router and the engine act on.
    const Asset* not_found = is_page_address(r.candidate) ? find(tables, kNotFoundPage) : nullptr;
    if (not_found == nullptr) {
      response.status = 500;
      response.content_type = "text/plain; charset=utf-8";
      response.body = "asset not found: " + r.candidate;
      return response;
    }
    r.asset = not_found;
    response.status = 404;
  }
  if (!decompress(*r.asset, response.body)) {
    response.status = 500;
    response.content_type = "text/plain; charset=utf-8";
    response.body = "asset corrupt: " + std::string(r.asset->key);
    return response;
  }
  response.content_type = content_type_for(r.asset->key);
  const auto& key = r.asset->key;
  if (key.size() >= 5 && key.substr(key.size() - 5) == ".html") {
    const PageHashes* page = find_page(tables, key);
    response.csp = compose_csp(policy, tables.script_hashes, page ? page->hashes : std::span<const std::string_view>{});
  }
  return response;
}

}  // namespace tallyvine::bundle
