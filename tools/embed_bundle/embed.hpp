#pragma once
// Turns an exported web front-end folder into the embedded bundle: one Brotli
// stream per file, the script-hash list and the per-page inline-script hashes.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tallyvine::embed {

struct Entry {
  std::string key;         // "/pos/index.html"
  std::string compressed;  // one complete Brotli stream, 22-bit window
  std::uint32_t plain_size = 0;
};

struct Page {
  std::string key;
  std::vector<std::string> hashes;  // inline scripts without src, document order
};

struct Bundle {
  std::vector<Entry> entries;              // sorted by key, byte order
  std::vector<std::string> script_hashes;  // one per ".js" entry, in key order
  std::vector<Page> pages;                 // one per ".html" entry, in key order
};

// "'sha256-" + Base64(SHA-256(text)) + "'".
std::string csp_hash(std::string_view text);

// The text of every <script> element without a src attribute, in document
// order, as an HTML parser sees it.
std::vector<std::string> inline_scripts(std::string_view html);

// Reads every regular file below `root`. Throws std::runtime_error with a
// message fit for a build log when the folder is missing or empty.
Bundle build(const std::filesystem::path& root, int quality = 11, unsigned threads = 0);

// Writes bundle.bin (the blob), bundle_blob.S (which .incbin's it) and
// bundle_index.cpp (the sorted tables) into `out_dir`; files whose content
// is unchanged are left alone so the native build does not relink needlessly.
void write_sources(const Bundle& bundle, const std::filesystem::path& out_dir);

}  // namespace tallyvine::embed
