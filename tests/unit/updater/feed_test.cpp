#include <tallyvine/updater/feed.hpp>

#include <gtest/gtest.h>

#include <optional>

#include "support.hpp"

namespace {

using tallyvine::updater::Code;
using tallyvine::updater::parse_feed;
using namespace tvtest;

// A real signature text, so the feed's entries parse as the updater needs them.
const std::string& signature_text() {
  static const std::string text = [] {
    TempDir dir;
    KeyPair k = make_keys(dir.path(), "feed");
    write_file(dir / "pkg", "package");
    return sign(k, dir / "pkg", "feed test");
  }();
  return text;
}

std::string json_string(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '"' || c == '\\') out += std::string("\\") + c;
    else out += c;
  }
  return out + "\"";
}

std::string entry(const std::string& url = "https://updates.example/tallyvine-1.0.1", const std::string& extra = {}) {
  return "{\"url\": " + json_string(url) + ", \"signature\": " + json_string(signature_text()) + extra + "}";
}

// A platform entry with a member of `levels` nested arrays: the feed document
// then nests levels + 3 deep (the document, "platforms", the entry).
std::string entry_nested(std::size_t levels) {
  return entry("https://updates.example/tallyvine-1.0.1",
               ", \"x\": " + std::string(levels, '[') + std::string(levels, ']'));
}

struct FeedCase {
  const char* name;
  std::string body;
  std::optional<Code> error = std::nullopt;
  bool has_entry = true;
};

TEST(Feed, ParseTable) {
  const std::string good_platforms = "\"platforms\": {\"linux-x86_64\": " + entry() + "}";
  const std::vector<FeedCase> cases = {
      {"complete", "{\"version\": \"1.0.1\", \"notes\": \"Arreglos\", \"pub_date\": \"2026-12-15T08:00:00Z\", " +
                       good_platforms + "}"},
      {"notes and date may be missing or null", "{\"version\": \"1.0.1\", \"notes\": null, " + good_platforms + "}"},
      {"unknown members are ignored", "{\"version\": \"1.0.1\", \"channel\": 3, " + good_platforms + "}"},
      {"no package for this platform", "{\"version\": \"1.0.1\", \"platforms\": {\"windows-x86_64\": " + entry() + "}}",
       std::nullopt, false},
      {"not JSON", "version: 1.0.1", Code::bad_feed},
      {"an array", "[1, 2]", Code::bad_feed},
      {"version missing", "{" + good_platforms + "}", Code::bad_feed},
      {"version a number", "{\"version\": 101, " + good_platforms + "}", Code::bad_feed},
      {"version not semantic", "{\"version\": \"1.0\", " + good_platforms + "}", Code::bad_version},
      {"notes not text", "{\"version\": \"1.0.1\", \"notes\": [\"a\"], " + good_platforms + "}", Code::bad_feed},
      {"date not RFC 3339", "{\"version\": \"1.0.1\", \"pub_date\": \"15/12/2026\", " + good_platforms + "}",
       Code::bad_feed},
      {"date without zone", "{\"version\": \"1.0.1\", \"pub_date\": \"2026-12-15T08:00:00\", " + good_platforms + "}",
       Code::bad_feed},
      {"date of a day that does not exist",
       "{\"version\": \"1.0.1\", \"pub_date\": \"2026-02-29T08:00:00Z\", " + good_platforms + "}", Code::bad_feed},
      {"date with trailing text",
       "{\"version\": \"1.0.1\", \"pub_date\": \"2026-12-15T08:00:00Z tomorrow\", " + good_platforms + "}",
       Code::bad_feed},
      {"date with fractions and an offset",
       "{\"version\": \"1.0.1\", \"pub_date\": \"2028-02-29T23:59:60.25-03:30\", " + good_platforms + "}"},
      {"platforms missing", "{\"version\": \"1.0.1\"}", Code::bad_feed},
      {"platforms an array", "{\"version\": \"1.0.1\", \"platforms\": []}", Code::bad_feed},
      {"entry not an object", "{\"version\": \"1.0.1\", \"platforms\": {\"linux-x86_64\": \"x\"}}", Code::bad_feed},
      {"url missing",
       "{\"version\": \"1.0.1\", \"platforms\": {\"linux-x86_64\": {\"signature\": " + json_string(signature_text()) +
           "}}}",
       Code::bad_feed},
      {"url empty", "{\"version\": \"1.0.1\", \"platforms\": {\"linux-x86_64\": " + entry("") + "}}", Code::bad_feed},
      {"signature missing",
       "{\"version\": \"1.0.1\", \"platforms\": {\"linux-x86_64\": {\"url\": \"https://u.example/p\"}}}",
       Code::bad_feed},
      {"signature not a minisign file",
       "{\"version\": \"1.0.1\", \"platforms\": {\"linux-x86_64\": {\"url\": \"https://u.example/p\", "
       "\"signature\": \"c2lnbmF0dXJl\"}}}",
       Code::bad_signature},
      {"nesting at the page-call limit",
       "{\"version\": \"1.0.1\", \"platforms\": {\"linux-x86_64\": " + entry_nested(61) + "}}"},
      {"nesting one level past the page-call limit",
       "{\"version\": \"1.0.1\", \"platforms\": {\"linux-x86_64\": " + entry_nested(62) + "}}", Code::bad_feed},
      // Writing the entry out again for the page recursed once per level.
      {"a feed server sends 64 KiB of nested arrays in the entry",
       "{\"version\": \"1.0.1\", \"platforms\": {\"linux-x86_64\": " + entry_nested(31000) + "}}", Code::bad_feed},
      {"over 64 KiB",
       "{\"version\": \"1.0.1\", \"notes\": \"" + std::string(70000, 'x') + "\", " + good_platforms + "}",
       Code::bad_feed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = parse_feed(c.body, "linux-x86_64");
    if (c.error) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().code, *c.error);
      continue;
    }
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->version, "1.0.1");
    EXPECT_EQ(r->entry.has_value(), c.has_entry);
    if (c.has_entry) {
      EXPECT_EQ(r->entry->url, "https://updates.example/tallyvine-1.0.1");
      EXPECT_EQ(r->entry->signature_text, signature_text());
      EXPECT_EQ(r->entry->signature.trusted_comment, "feed test");
      EXPECT_NE(r->entry_json.find("\"url\""), std::string::npos);
    }
  }
}

TEST(Feed, KeepsNotesAndDate) {
  auto r = parse_feed(
      "{\"version\": \"1.0.1\", \"notes\": \"Arreglos de impresión\", \"pub_date\": "
      "\"2026-12-15T08:00:00+01:00\", \"platforms\": {\"linux-x86_64\": " +
          entry() + "}}",
      "linux-x86_64");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->notes, "Arreglos de impresión");
  EXPECT_EQ(r->pub_date, "2026-12-15T08:00:00+01:00");
}

}  // namespace
