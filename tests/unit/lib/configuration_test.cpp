// The compiled configuration: identity, the one window, the grant and the scopes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include <tallyvine/lib/config.hpp>
#include <tallyvine/settings.hpp>
#include <tallyvine/shell/permissions.hpp>

namespace {

// Returns a reference to the single compiled configuration that every test below inspects.
const tallyvine::shell::Config& config() { return tallyvine::lib::configuration(); }

TEST(Configuration, Identity) {
  const auto& id = config().identity;
  EXPECT_EQ(id.product_name, "Tallyvine");
  EXPECT_EQ(id.version, "1.0.0");
  EXPECT_EQ(id.identifier, "com.orvex.tallyvine");
  EXPECT_EQ(id.authors, "Orvex Solutions");
  EXPECT_EQ(id.description, "Tallyvine - Plataforma de Comercio Local Inteligente");
}

// There must be exactly one window. It is labelled "main", opens at /desktop-start, is 1280x800
// with a minimum of 768x600, and is created at start, centred, resizable, decorated and visible.
TEST(Configuration, OneMainWindow) {
  ASSERT_EQ(config().windows.size(), 1u);
  const auto& w = config().windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.first_page, "/desktop-start");
  EXPECT_EQ(w.title, "Tallyvine");
  EXPECT_EQ(w.width, 1280);
  EXPECT_EQ(w.height, 800);
  EXPECT_EQ(w.min_width, 768);
  EXPECT_EQ(w.min_height, 600);
  EXPECT_TRUE(w.create_at_start);
  EXPECT_TRUE(w.centred);
  EXPECT_TRUE(w.resizable);
  EXPECT_TRUE(w.decorations);
  EXPECT_TRUE(w.visible);
}

// granted_operations is a sorted, duplicate-free list of "facility.operation" names, 122 in all.
// The per-facility counts in the expected map sum to that total
// (7+4+5+20+11+8+1+4+28+2+3+1+5+16+2+1+4 = 122). Adding or removing an operation therefore means
// updating both the total and its facility's count.
TEST(Configuration, GrantCountsPerFacility) {
  const auto ops = tallyvine::lib::granted_operations();
  EXPECT_EQ(ops.size(), 122u);
  EXPECT_TRUE(std::is_sorted(ops.begin(), ops.end()));
  // A set built from the same names has the same size only when no name repeats.
  EXPECT_EQ(std::set<std::string_view>(ops.begin(), ops.end()).size(), ops.size()) << "duplicates";
  std::map<std::string, int> per_facility;
  // The facility is the text before the first dot. A name with no dot would count whole, because
  // find returns npos and substr then takes everything.
  for (auto op : ops) ++per_facility[std::string(op.substr(0, op.find('.')))];
  const std::map<std::string, int> expected = {
      {"app", 7},       {"event", 4},         {"image", 5},   {"menu", 20},     {"tray", 11},   {"path", 8},
      {"resources", 1}, {"webview", 4},       {"window", 28}, {"deep_link", 2}, {"dialog", 3},  {"fs", 1},
      {"http", 5},      {"notification", 16}, {"process", 2}, {"opener", 1},    {"updater", 4},
  };
  EXPECT_EQ(per_facility, expected);
  // The grant is tied to the window labelled "main" and carries the same 122 operations.
  EXPECT_EQ(config().grant.window_label, "main");
  EXPECT_EQ(config().grant.operations.size(), 122u);
}

// Window access is read-mostly: exactly twelve "window.is_" queries and one maximize toggle are
// granted, and no "window.set_" operation may appear.
TEST(Configuration, WindowRowHasTwelveStateQueriesAndOneToggle) {
  int state = 0, toggles = 0;
  for (auto op : tallyvine::lib::granted_operations()) {
    if (op.starts_with("window.is_")) ++state;
    if (op == "window.toggle_maximize") ++toggles;
    EXPECT_FALSE(op.starts_with("window.set_")) << op;
  }
  EXPECT_EQ(state, 12);
  EXPECT_EQ(toggles, 1);
}

// Near-misses of granted names, such as "http.fetch_all" or the dialog variants, must not pass
// is_granted.
TEST(Configuration, NotGranted) {
  const char* cases[] = {"dialog.confirm", "dialog.ask",       "menu.new",     "tray.new",
                         "fs.read_file",   "window.set_title", "window.close", "http.fetch_all"};
  for (auto op : cases) EXPECT_FALSE(tallyvine::shell::is_granted(config().grant, op)) << op;
}

// The open list holds 9 patterns, the fetch list 7 and file_write 3. The URLs are built from the
// settings constants, so the test follows whatever hosts settings names. The rows show which hosts
// may be opened only (sign-in, hosted origin, map site, the two support mailboxes), fetched only
// (map API, font files), both (database, payment), or neither.
TEST(Configuration, Scopes) {
  namespace s = tallyvine::settings;
  EXPECT_EQ(config().scopes.open.size(), 9u);
  EXPECT_EQ(config().scopes.fetch.size(), 7u);
  ASSERT_EQ(config().scopes.file_write.size(), 3u);
  struct Case {
    const char* name;
    std::string url;
    bool open, fetch;
  } cases[] = {
      {"database service", std::string(s::db_url) + "/auth/v1/token", true, true},
      {"sign-in host A", "https://" + std::string(s::idp_a_host) + "/o/oauth2", true, false},
      {"sign-in host B", "https://" + std::string(s::idp_b_host) + "/auth", true, false},
      {"payment subdomain", "https://checkout." + std::string(s::pay1_domain) + "/x", true, true},
      {"payment API", "https://" + std::string(s::pay1_api_host) + "/v1", true, true},
      {"hosted web origin", std::string(s::hosted_web_origin) + "/pos", true, false},
      {"map web host", "https://" + std::string(s::maps_web_host) + "/?q=1", true, false},
      {"map API", "https://" + std::string(s::maps_api_host) + "/maps/api/js", false, true},
      {"font files", "https://" + std::string(s::fonts_files_host) + "/f.woff2", false, true},
      {"product mailbox", "mailto:" + std::string(s::product_support_mailbox), true, false},
      {"maker mailbox", "mailto:" + std::string(s::maker_support_mailbox), true, false},
      {"other mailbox", "mailto:someone@example.com", false, false},
      {"other site", "https://example.com/", false, false},
  };
  for (const auto& c : cases) {
    // url_in_scope checks one URL against a pattern list. Each row is checked against both lists
    // so that a host leaking into the wrong list fails.
    EXPECT_EQ(tallyvine::shell::url_in_scope(config().scopes.open, c.url), c.open) << "open: " << c.name;
    EXPECT_EQ(tallyvine::shell::url_in_scope(config().scopes.fetch, c.url), c.fetch) << "fetch: " << c.name;
  }
}

// One deep-link scheme is registered. The updater endpoint must end in "/latest.json", and the
// local origin is plain http on the loopback address at the settings port.
TEST(Configuration, FacilitySettings) {
  ASSERT_EQ(config().deep_link_schemes.size(), 1u);
  EXPECT_EQ(config().deep_link_schemes[0], "tallyvine");
  EXPECT_TRUE(config().updater_endpoint.ends_with("/latest.json"));
  EXPECT_EQ(config().local_origin, "http://127.0.0.1:" + std::to_string(tallyvine::settings::local_origin_port));
}

}  // namespace
