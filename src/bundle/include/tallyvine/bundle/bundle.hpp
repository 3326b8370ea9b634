#pragma once
// The embedded web bundle: exact-key asset lookup, the request path rule and the
// response (content type, CSP for HTML pages) of the local app origin. Pure code:
// no GTK, no file system.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tallyvine::bundle {

struct Asset {
  std::string_view key;      // absolute path on the local origin, e.g. "/pos/index.html"
  const std::uint8_t* data;  // one complete Brotli stream
  std::uint32_t size;        // compressed size
  std::uint32_t plain_size;  // decompressed size
};

struct PageHashes {
  std::string_view key;                      // the page's key, e.g. "/downloads/index.html"
  std::span<const std::string_view> hashes;  // inline scripts, document order, "'sha256-…'"
};

// The tables of one bundle. Assets and pages are sorted by key (byte order).
struct Tables {
  std::span<const Asset> assets;
  std::span<const std::string_view> script_hashes;  // one per ".js" asset
  std::span<const PageHashes> pages;
};

// The tables compiled into this executable (library tv_bundle_data).
const Tables& embedded();

const Asset* find(const Tables& tables, std::string_view key);
const PageHashes* find_page(const Tables& tables, std::string_view key);

// Resolves a request path (query and fragment already removed) to an asset key.
// On failure `asset` is null and `candidate` is what the error answer names.
struct Resolution {
  const Asset* asset = nullptr;
  std::string candidate;
};
Resolution resolve(const Tables& tables, std::string_view path);

// Content type by the key's extension.
std::string_view content_type_for(std::string_view key);

// Appends the script-hash list and the page's own hashes to the script-src
// directive of `policy` (directives separated by "; ", ending with ";").
std::string compose_csp(std::string_view policy, std::span<const std::string_view> script_hashes,
                        std::span<const std::string_view> page_hashes);

struct Response {
  int status = 200;
  std::string content_type;
  std::string body;
  std::optional<std::string> csp;  // set for HTML pages only
};

// The page served, with status 404, for a page address the bundle does not have.
inline constexpr std::string_view kNotFoundPage = "/404.html";

// Whether a resolution candidate (a path without its leading "/") names a page
// rather than a file.
bool is_page_address(std::string_view candidate);

// Serves one request path of the local origin. `policy` is the production CSP.
// A page address without an asset is answered with the not-found page.
Response serve(const Tables& tables, std::string_view path, std::string_view policy);

// Decompresses one asset into `out`; false if the stream is corrupt.
bool decompress(const Asset& asset, std::string& out);

}  // namespace tallyvine::bundle
