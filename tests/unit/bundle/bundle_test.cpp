#include <tallyvine/bundle/bundle.hpp>

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace tb = tallyvine::bundle;

namespace {

// A small bundle with the same layout as the real export: route folders with
// index.html and payloads, the two not-found pages, a chunk and a stylesheet.
class Fixture {
 public:
  Fixture() {
    add("/404.html", "<html>404</html>");
    add("/404/index.html", "<html>404 folder</html>");
    add("/_next/static/chunks/a.js", "console.log(1)");
    add("/_next/static/chunks/app.css", "body{}");
    add("/desktop-start/index.html", "<html>start</html>");
    add("/desktop-start/index.txt", "payload");
    add("/pos/index.html", "<html>pos</html>");
    add("/pos/index.txt", "pos payload");
    add("/site.webmanifest", "{}");
    for (auto& s : storage_) {
      assets_.push_back({s.key, reinterpret_cast<const std::uint8_t*>(s.compressed.data()),
                         static_cast<std::uint32_t>(s.compressed.size()), static_cast<std::uint32_t>(s.plain.size())});
    }
    page_hashes_ = {"'sha256-page1'", "'sha256-page2'"};
    not_found_hashes_ = {"'sha256-nf'"};
    pages_.push_back({"/404.html", not_found_hashes_});
    pages_.push_back({"/desktop-start/index.html", page_hashes_});
    script_hashes_ = {"'sha256-chunk'"};
    tables_ = {assets_, script_hashes_, pages_};
  }
  const tb::Tables& tables() const { return tables_; }

 private:
  struct Stored {
    std::string key, plain, compressed;
  };
  void add(std::string key, std::string plain) {
    size_t size = BrotliEncoderMaxCompressedSize(plain.size()) + 16;
    std::string out(size, '\0');
    BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, plain.size(), reinterpret_cast<const uint8_t*>(plain.data()),
                          &size, reinterpret_cast<uint8_t*>(out.data()));
    out.resize(size);
    storage_.push_back({std::move(key), std::move(plain), std::move(out)});
  }
  std::deque<Stored> storage_;
  std::vector<tb::Asset> assets_;
  std::vector<std::string_view> page_hashes_, not_found_hashes_, script_hashes_;
  std::vector<tb::PageHashes> pages_;
  tb::Tables tables_;
};

constexpr std::string_view kPolicy =
    "default-src 'self' 'unsafe-inline'; img-src 'self' data:; script-src 'self' https://js.pay.example "
    "'unsafe-inline'; style-src 'self' 'unsafe-inline';";

struct PathCase {
  const char* name;
  std::string_view path;
  int status;
  std::string_view body;  // expected body (decompressed) or error text
  std::string_view content_type;
  bool has_csp;
};

class PathRule : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathRule, ResolvesAndAnswers) {
  static const Fixture fixture;
  const auto& c = GetParam();
  auto r = tb::serve(fixture.tables(), c.path, kPolicy);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.body, c.body);
  EXPECT_EQ(r.content_type, c.content_type);
  EXPECT_EQ(r.csp.has_value(), c.has_csp);
}

constexpr std::string_view kHtml = "text/html; charset=utf-8";
constexpr std::string_view kText = "text/plain; charset=utf-8";

INSTANTIATE_TEST_SUITE_P(
    Table, PathRule,
    ::testing::Values(
        PathCase{"route", "/desktop-start", 200, "<html>start</html>", kHtml, true},
        PathCase{"route_with_slash", "/desktop-start/", 200, "<html>start</html>", kHtml, true},
        PathCase{"route_file", "/desktop-start/index.html", 200, "<html>start</html>", kHtml, true},
        PathCase{"html_form_before_folder", "/404", 200, "<html>404</html>", kHtml, true},
        PathCase{"bridged_route", "/pos", 200, "<html>pos</html>", kHtml, true},
        PathCase{"bridged_route_slash", "/pos/", 200, "<html>pos</html>", kHtml, true},
        PathCase{"payload_is_text", "/pos/index.txt", 200, "pos payload", kText, false},
        PathCase{"bare_origin_is_not_found_page", "/", 404, "<html>404</html>", kHtml, true},
        PathCase{"empty_path_is_not_found_page", "", 404, "<html>404</html>", kHtml, true},
        PathCase{"stylesheet_with_query", "/_next/static/chunks/app.css?v=3", 200, "body{}", "text/css; charset=utf-8",
                 false},
        PathCase{"script_with_fragment", "/_next/static/chunks/a.js#x", 200, "console.log(1)",
                 "text/javascript; charset=utf-8", false},
        PathCase{"percent_encoded", "/desktop%2Dstart/index%2Ehtml", 200, "<html>start</html>", kHtml, true},
        PathCase{"bad_escape_is_not_found_page", "/pos%zz", 404, "<html>404</html>", kHtml, true},
        PathCase{"case_changed_key_is_not_found_page", "/Desktop-Start", 404, "<html>404</html>", kHtml, true},
        PathCase{"two_trailing_slashes_is_not_found_page", "/pos//", 404, "<html>404</html>", kHtml, true},
        PathCase{"unknown_route_is_not_found_page", "/nothing/here", 404, "<html>404</html>", kHtml, true},
        PathCase{"hosted_only_page_is_not_found_page", "/pricing/?plan=pro#top", 404, "<html>404</html>", kHtml, true},
        PathCase{"missing_html_document_is_not_found_page", "/nothing.html", 404, "<html>404</html>", kHtml, true},
        PathCase{"missing_script_stays_plain", "/_next/static/chunks/gone.js", 500,
                 "asset not found: _next/static/chunks/gone.js", kText, false},
        PathCase{"missing_payload_stays_plain", "/pricing/index.txt", 500, "asset not found: pricing/index.txt", kText,
                 false},
        PathCase{"missing_image_stays_plain", "/nothing/logo.png", 500, "asset not found: nothing/logo.png", kText,
                 false},
        PathCase{"manifest_type", "/site.webmanifest", 200, "{}", "application/manifest+json", false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(NotFound, PageCarriesItsOwnScriptHashes) {
  static const Fixture fixture;
  auto r = tb::serve(fixture.tables(), "/blog", kPolicy);
  EXPECT_EQ(r.status, 404);
  ASSERT_TRUE(r.csp);
  EXPECT_NE(r.csp->find("'sha256-chunk' 'sha256-nf';"), std::string::npos) << *r.csp;
}

TEST(NotFound, BundleWithoutTheNotFoundPageAnswersPlainly) {
  const tb::Tables empty{};
  auto r = tb::serve(empty, "/blog", kPolicy);
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, "asset not found: blog");
  EXPECT_FALSE(r.csp);
}

TEST(Csp, AppendsListThenPageHashesToScriptSrcOnly) {
  std::vector<std::string_view> list{"'sha256-L1'", "'sha256-L2'"};
  std::vector<std::string_view> page{"'sha256-P1'"};
  EXPECT_EQ(tb::compose_csp(kPolicy, list, page),
            "default-src 'self' 'unsafe-inline'; img-src 'self' data:; script-src 'self' https://js.pay.example "
            "'unsafe-inline' 'sha256-L1' 'sha256-L2' 'sha256-P1'; style-src 'self' 'unsafe-inline';");
}

TEST(Csp, ScriptSrcElemIsNotScriptSrc) {
  std::vector<std::string_view> list{"'sha256-L1'"};
  EXPECT_EQ(tb::compose_csp("script-src-elem 'self'; script-src 'self';", list, {}),
            "script-src-elem 'self'; script-src 'self' 'sha256-L1';");
}

TEST(Csp, PageWithoutHashEntryGetsTheListOnly) {
  static const Fixture fixture;
  auto r = tb::serve(fixture.tables(), "/pos", kPolicy);
  ASSERT_TRUE(r.csp);
  EXPECT_NE(r.csp->find("'unsafe-inline' 'sha256-chunk';"), std::string::npos) << *r.csp;
  auto start = tb::serve(fixture.tables(), "/desktop-start", kPolicy);
  EXPECT_NE(start.csp->find("'sha256-chunk' 'sha256-page1' 'sha256-page2';"), std::string::npos) << *start.csp;
}

TEST(Decompress, CorruptStreamIsReportedNotServed) {
  const std::uint8_t junk[] = {0xff, 0x00, 0x13, 0x37};
  tb::Asset bad{"/bad.js", junk, sizeof junk, 10};
  std::string out;
  EXPECT_FALSE(tb::decompress(bad, out));
}

}  // namespace
