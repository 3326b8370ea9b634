#include "embed.hpp"

#include <brotli/encode.h>
#include <gumbo.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace tallyvine::embed {
namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("embed_bundle: cannot read " + p.string());
  std::ostringstream s;
  s << in.rdbuf();
  return std::move(s).str();
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string compress(std::string_view plain, int quality) {
  size_t out_size = BrotliEncoderMaxCompressedSize(plain.size());
  if (out_size == 0) out_size = plain.size() + 1024;
  std::string out(out_size, '\0');
  if (!BrotliEncoderCompress(quality, 22, BROTLI_MODE_GENERIC, plain.size(),
                             reinterpret_cast<const uint8_t*>(plain.data()), &out_size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    throw std::runtime_error("embed_bundle: Brotli compression failed");
  }
  out.resize(out_size);
  return out;
}

void collect_scripts(const GumboNode* node, std::vector<std::string>& out) {
  if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) return;
  const GumboElement& el = node->v.element;
  if (el.tag == GUMBO_TAG_SCRIPT && !gumbo_get_attribute(&el.attributes, "src")) {
    std::string text;
    for (unsigned i = 0; i < el.children.length; ++i) {
      auto* child = static_cast<const GumboNode*>(el.children.data[i]);
      if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_CDATA || child->type == GUMBO_NODE_WHITESPACE) {
        text += child->v.text.text;
      }
    }
    out.push_back(std::move(text));
    return;
  }
  for (unsigned i = 0; i < el.children.length; ++i) {
    collect_scripts(static_cast<const GumboNode*>(el.children.data[i]), out);
  }
}

std::string cpp_string_literal(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

void write_if_changed(const fs::path& p, const std::string& content) {
  std::error_code ec;
  if (fs::exists(p, ec) && fs::file_size(p, ec) == content.size() && read_file(p) == content) return;
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("embed_bundle: cannot write " + p.string());
}

}  // namespace

std::string csp_hash(std::string_view text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  unsigned char b64[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
  int n = EVP_EncodeBlock(b64, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64), static_cast<size_t>(n)) + "'";
}

std::vector<std::string> inline_scripts(std::string_view html) {
  GumboOutput* doc = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
  std::vector<std::string> out;
  collect_scripts(doc->document, out);
  // The document node's children hold <html>; walk them as well.
  for (unsigned i = 0; i < doc->document->v.document.children.length; ++i) {
    collect_scripts(static_cast<const GumboNode*>(doc->document->v.document.children.data[i]), out);
  }
  gumbo_destroy_output(&kGumboDefaultOptions, doc);
  return out;
}

Bundle build(const fs::path& root, int quality, unsigned threads) {
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    throw std::runtime_error("embed_bundle: the web export " + root.string() +
                             " does not exist; build the web front-end first (scripts/build.sh does both)");
  }
  Bundle bundle;
  std::vector<fs::path> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (!it->is_regular_file()) continue;
    std::string rel = fs::relative(it->path(), root).generic_string();
    bundle.entries.push_back({"/" + rel, {}, 0});
    files.push_back(it->path());
  }
  if (bundle.entries.empty()) {
    throw std::runtime_error("embed_bundle: the web export " + root.string() +
                             " is empty; refusing to embed an empty bundle");
  }
  std::vector<size_t> order(files.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return bundle.entries[a].key < bundle.entries[b].key; });
  std::vector<Entry> sorted;
  std::vector<fs::path> sorted_files;
  for (size_t i : order) {
    sorted.push_back(std::move(bundle.entries[i]));
    sorted_files.push_back(files[i]);
  }
  bundle.entries = std::move(sorted);

  std::vector<std::string> plain(bundle.entries.size());
  for (size_t i = 0; i < plain.size(); ++i) {
    plain[i] = read_file(sorted_files[i]);
    if (plain[i].size() > UINT32_MAX)
      throw std::runtime_error("embed_bundle: file too large: " + bundle.entries[i].key);
    bundle.entries[i].plain_size = static_cast<std::uint32_t>(plain[i].size());
  }

  // Compression at quality 11 dominates the run time, so the files are shared
  // out among worker threads; the output does not depend on the thread count.
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  std::atomic<size_t> next{0};
  std::vector<std::thread> pool;
  std::exception_ptr failure;
  std::atomic<bool> failed{false};
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      try {
        for (size_t i; (i = next++) < plain.size();) bundle.entries[i].compressed = compress(plain[i], quality);
      } catch (...) {
        if (!failed.exchange(true)) failure = std::current_exception();
      }
    });
  }
  for (auto& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);

  for (size_t i = 0; i < plain.size(); ++i) {
    const std::string& key = bundle.entries[i].key;
    if (ends_with(key, ".js")) bundle.script_hashes.push_back(csp_hash(plain[i]));
    if (ends_with(key, ".html")) {
      Page page{key, {}};
      for (const auto& script : inline_scripts(plain[i])) page.hashes.push_back(csp_hash(script));
      bundle.pages.push_back(std::move(page));
    }
  }
  return bundle;
}

void write_sources(const Bundle& bundle, const fs::path& out_dir) {
  fs::create_directories(out_dir);
  std::string blob;
  std::vector<size_t> offsets;
  for (const auto& e : bundle.entries) {
    offsets.push_back(blob.size());
    blob += e.compressed;
  }
  write_if_changed(out_dir / "bundle.bin", blob);

  std::string asm_src =
      "/* Generated by embed_bundle; do not edit. */\n"
      "\t.section .rodata.tv_bundle,\"a\"\n"
      "\t.global tv_bundle_blob\n"
      "\t.type tv_bundle_blob, @object\n"
      "\t.balign 16\n"
      "tv_bundle_blob:\n"
      "\t.incbin \"" +
      (fs::absolute(out_dir) / "bundle.bin").string() +
      "\"\n"
      "\t.size tv_bundle_blob, .-tv_bundle_blob\n"
      "\t.section .note.GNU-stack,\"\",@progbits\n";
  write_if_changed(out_dir / "bundle_blob.S", asm_src);

  std::ostringstream cpp;
  cpp << "// Generated by embed_bundle; do not edit.\n"
         "#include <tallyvine/bundle/bundle.hpp>\n\n"
         "extern \"C\" const std::uint8_t tv_bundle_blob[];\n\n"
         "namespace tallyvine::bundle {\nnamespace {\n"
         "using namespace std::string_view_literals;\n\n"
         "const Asset kAssets[] = {\n";
  for (size_t i = 0; i < bundle.entries.size(); ++i) {
    const auto& e = bundle.entries[i];
    cpp << "    {" << cpp_string_literal(e.key) << "sv, tv_bundle_blob + " << offsets[i] << ", " << e.compressed.size()
        << "u, " << e.plain_size << "u},\n";
  }
  cpp << "};\n\nconstexpr std::string_view kScriptHashes[] = {\n";
  for (const auto& h : bundle.script_hashes) cpp << "    " << cpp_string_literal(h) << "sv,\n";
  if (bundle.script_hashes.empty()) cpp << "    \"\"sv,\n";
  cpp << "};\n\n";
  for (size_t i = 0; i < bundle.pages.size(); ++i) {
    cpp << "constexpr std::string_view kPage" << i << "[] = {";
    for (const auto& h : bundle.pages[i].hashes) cpp << cpp_string_literal(h) << "sv, ";
    if (bundle.pages[i].hashes.empty()) cpp << "\"\"sv";
    cpp << "};\n";
  }
  cpp << "\nconst PageHashes kPages[] = {\n";
  for (size_t i = 0; i < bundle.pages.size(); ++i) {
    cpp << "    {" << cpp_string_literal(bundle.pages[i].key) << "sv, std::span<const std::string_view>(kPage" << i
        << ", " << bundle.pages[i].hashes.size() << ")},\n";
  }
  if (bundle.pages.empty()) cpp << "    {\"\"sv, {}},\n";
  cpp << "};\n\n"
         "const Tables kTables{std::span<const Asset>(kAssets), std::span<const std::string_view>(kScriptHashes, "
      << bundle.script_hashes.size() << "), std::span<const PageHashes>(kPages, " << bundle.pages.size()
      << ")};\n\n}  // namespace\n\nconst Tables& embedded() { return kTables; }\n\n}  // namespace "
         "tallyvine::bundle\n";
  write_if_changed(out_dir / "bundle_index.cpp", cpp.str());
}

}  // namespace tallyvine::embed
