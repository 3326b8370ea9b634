#include "embed.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace te = tallyvine::embed;

namespace {

struct InlineCase {
  const char* name;
  std::string html;
  std::vector<std::string> scripts;
};

class InlineScripts : public ::testing::TestWithParam<InlineCase> {};

TEST_P(InlineScripts, AreTakenInDocumentOrderAsTheParserSeesThem) {
  EXPECT_EQ(te::inline_scripts(GetParam().html), GetParam().scripts);
}

INSTANTIATE_TEST_SUITE_P(
    Table, InlineScripts,
    ::testing::Values(
        InlineCase{"head_then_body",
                   "<html><head><script>a()</script></head><body><script>b()</script></body></html>",
                   {"a()", "b()"}},
        InlineCase{"src_scripts_are_not_inline", "<script src=\"/x.js\"></script><script>c()</script>", {"c()"}},
        InlineCase{"empty_src_attribute_still_has_src", "<script src=\"\"></script>", {}},
        InlineCase{
            "entities_stay_raw", "<script>if (a &amp;&amp; b) x = '&lt;'</script>", {"if (a &amp;&amp; b) x = '&lt;'"}},
        InlineCase{"markup_inside_a_string",
                   "<script>document.write('<div>')</script><script>d()</script>",
                   {"document.write('<div>')", "d()"}},
        InlineCase{"upper_case_tag", "<SCRIPT>e()</SCRIPT>", {"e()"}},
        InlineCase{"carriage_returns_normalised", "<script>f()\r\ng()</script>", {"f()\ng()"}},
        InlineCase{"data_blocks_count_too", "<script type=\"application/json\">{\"a\":1}</script>", {"{\"a\":1}"}},
        InlineCase{"empty_script", "<script></script>", {""}}, InlineCase{"no_scripts", "<p>hola</p>", {}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(CspHash, IsBase64OfTheSha256InQuotes) {
  // Values from: printf %s 'alert(1)' | openssl dgst -sha256 -binary | openssl base64
  EXPECT_EQ(te::csp_hash("alert(1)"), "'sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI='");
  EXPECT_EQ(te::csp_hash(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
}

TEST(Build, RefusesAMissingOrEmptyExport) {
  const auto base = std::filesystem::temp_directory_path() / ("embed-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(base / "empty");
  try {
    te::build(base / "missing");
    ADD_FAILURE() << "a missing export was accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("does not exist"), std::string::npos) << e.what();
  }
  try {
    te::build(base / "empty");
    ADD_FAILURE() << "an empty export was accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("is empty"), std::string::npos) << e.what();
  }
  std::filesystem::remove_all(base);
}

TEST(Build, KeysAreSortedAndHashTablesFollowTheFiles) {
  const auto base = std::filesystem::temp_directory_path() / ("embed-build-" + std::to_string(::getpid()));
  std::filesystem::create_directories(base / "b");
  std::ofstream(base / "b" / "index.html") << "<script>x()</script><script src=/a.js></script>";
  std::ofstream(base / "a.js") << "y()";
  std::ofstream(base / "C.txt") << "z";
  auto bundle = te::build(base, 5, 2);
  std::vector<std::string> keys;
  keys.reserve(bundle.entries.size());
  for (const auto& e : bundle.entries) keys.push_back(e.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"/C.txt", "/a.js", "/b/index.html"}));
  EXPECT_EQ(bundle.script_hashes, std::vector<std::string>{te::csp_hash("y()")});
  ASSERT_EQ(bundle.pages.size(), 1u);
  EXPECT_EQ(bundle.pages[0].key, "/b/index.html");
  EXPECT_EQ(bundle.pages[0].hashes, std::vector<std::string>{te::csp_hash("x()")});
  std::filesystem::remove_all(base);
}

}  // namespace
