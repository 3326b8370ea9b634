// Checks the bundle compiled into this binary against the web export it came
// from: every byte, every key, and the CSP hashes recomputed by independent tools
// (OpenSSL's command line for script files, Python for inline scripts).
#include <tallyvine/bundle/bundle.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
namespace tb = tallyvine::bundle;

namespace {

const fs::path kOut = TALLYVINE_WEB_OUT;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  pclose(pipe);
  return out;
}

std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::vector<std::string> export_keys() {
  std::vector<std::string> keys;
  for (const auto& e : fs::recursive_directory_iterator(kOut)) {
    if (e.is_regular_file()) keys.push_back("/" + fs::relative(e.path(), kOut).generic_string());
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

TEST(Export, KeysMatchTheExportExactly) {
  std::vector<std::string> embedded;
  for (const auto& a : tb::embedded().assets) embedded.emplace_back(a.key);
  EXPECT_EQ(embedded, export_keys());
}

TEST(Export, EveryAssetRoundTrips) {
  for (const auto& a : tb::embedded().assets) {
    std::string plain;
    ASSERT_TRUE(tb::decompress(a, plain)) << a.key;
    EXPECT_TRUE(plain == read_file(kOut / std::string(a.key.substr(1)))) << a.key;
  }
}

TEST(Export, ScriptHashesMatchOpenssl) {
  std::set<std::string> expected;
  for (const auto& key : export_keys()) {
    if (!key.ends_with(".js")) continue;
    auto path = shell_quote((kOut / key.substr(1)).string());
    auto b64 = run("openssl dgst -sha256 -binary " + path + " | openssl base64 -A");
    expected.insert("'sha256-" + b64 + "'");
  }
  ASSERT_FALSE(expected.empty());
  std::set<std::string> embedded(tb::embedded().script_hashes.begin(), tb::embedded().script_hashes.end());
  EXPECT_EQ(embedded, expected);
  EXPECT_EQ(tb::embedded().script_hashes.size(), expected.size());
}

TEST(Export, PageHashesMatchAnIndependentParser) {
  std::istringstream lines(run("python3 " + shell_quote(TALLYVINE_INLINE_HASHES) + " " + shell_quote(kOut.string())));
  std::map<std::string, std::vector<std::string>> expected;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string key, h;
    words >> key;
    while (words >> h) expected[key].push_back(h);
    expected.try_emplace(key);
  }
  ASSERT_FALSE(expected.empty());
  std::map<std::string, std::vector<std::string>> embedded;
  for (const auto& p : tb::embedded().pages) embedded[std::string(p.key)].assign(p.hashes.begin(), p.hashes.end());
  EXPECT_EQ(embedded, expected);
}

TEST(Export, HtmlResponsesCarryTheirOwnHashesAfterTheConfiguredSources) {
  constexpr std::string_view policy = "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self';";
  for (const auto& page : tb::embedded().pages) {
    auto r = tb::serve(tb::embedded(), page.key, policy);
    ASSERT_EQ(r.status, 200) << page.key;
    ASSERT_TRUE(r.csp) << page.key;
    std::string expected = "default-src 'self'; script-src 'self' 'unsafe-inline'";
    for (auto h : tb::embedded().script_hashes) (expected += ' ') += h;
    for (auto h : page.hashes) (expected += ' ') += h;
    expected += "; style-src 'self';";
    EXPECT_EQ(*r.csp, expected) << page.key;
  }
}

}  // namespace
