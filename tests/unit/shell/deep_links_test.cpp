// The deep-link facility's rules without the desktop: URL normal form and the
// start-URL rule, the Exec quoting, the desktop entry and the mimeapps.list
// edit.
#include <gtest/gtest.h>

#include <tallyvine/shell/deep_links.hpp>

namespace dl = tallyvine::shell::deep_links;
using Args = std::vector<std::string>;

namespace {

constexpr std::string_view schemes[] = {"tallyvine"};

const tallyvine::shell::Identity identity{.product_name = "Tallyvine",
                                          .version = "1.0.0",
                                          .identifier = "com.orvex.tallyvine",
                                          .authors = "",
                                          .description = "Tallyvine - Plataforma de Comercio Local Inteligente",
                                          .maker_short_name = ""};

TEST(DeepLinkStartUrl, Table) {
  struct Case {
    const char* name;
    Args argv;
    std::optional<std::string> url;
  } cases[] = {
      {"callback_with_query",
       {"/opt/tallyvine", "tallyvine://auth/callback?code=1"},
       "tallyvine://auth/callback?code=1"},
      {"any_url_of_the_scheme", {"/opt/tallyvine", "tallyvine://open"}, "tallyvine://open"},
      {"scheme_lower_cased", {"/opt/tallyvine", "TallyVine://auth/callback#x"}, "tallyvine://auth/callback#x"},
      {"space_percent_encoded", {"tv", "tallyvine://auth/callback?code=a b"}, "tallyvine://auth/callback?code=a%20b"},
      {"surrounding_blanks_and_inner_tabs_removed",
       {"tv", " tallyvine://auth/call\tback?x=1\n"},
       "tallyvine://auth/callback?x=1"},
      {"no_argument", {"/opt/tallyvine"}, std::nullopt},
      {"further_argument", {"/opt/tallyvine", "tallyvine://auth/callback?code=1", "--x"}, std::nullopt},
      {"url_second", {"/opt/tallyvine", "--x", "tallyvine://auth/callback?code=1"}, std::nullopt},
      {"other_scheme", {"/opt/tallyvine", "https://a.invalid/"}, std::nullopt},
      {"scheme_prefix_of_another", {"/opt/tallyvine", "tallyvinex://auth/callback"}, std::nullopt},
      {"not_a_url", {"/opt/tallyvine", "--automation"}, std::nullopt},
      {"relative", {"/opt/tallyvine", "/auth/callback"}, std::nullopt},
      {"bad_host", {"/opt/tallyvine", "tallyvine://a b/"}, std::nullopt},
      {"invalid_utf8", {"/opt/tallyvine", "tallyvine://auth/callback?x=\xFF"}, std::nullopt},
      {"empty", {}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(dl::start_url(c.argv, schemes), c.url) << c.name;
}

TEST(DeepLinkProgramArguments, Table) {
  struct Case {
    const char* name;
    Args argv, want;
  } cases[] = {
      {"nothing_to_drop", {"/opt/tv", "tallyvine://auth/callback"}, {"/opt/tv", "tallyvine://auth/callback"}},
      {"automation_dropped",
       {"/opt/tv", "--automation", "tallyvine://auth/callback"},
       {"/opt/tv", "tallyvine://auth/callback"}},
      {"dev_dropped", {"/opt/tv", "tallyvine://x", "--dev"}, {"/opt/tv", "tallyvine://x"}},
      {"other_switches_kept", {"/opt/tv", "--automation", "--x", "tallyvine://x"}, {"/opt/tv", "--x", "tallyvine://x"}},
      {"program_path_kept_whatever_its_name", {"--dev"}, {"--dev"}},
      {"empty", {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(dl::program_arguments(c.argv), c.want) << c.name;
}

TEST(DeepLinkRegistration, ExecArgument) {
  struct Case {
    const char* name;
    std::string arg, want;
  } cases[] = {
      {"plain", "/opt/tallyvine/tallyvine", "/opt/tallyvine/tallyvine"},
      {"space", "/home/ana/Mis Apps/tallyvine", R"("/home/ana/Mis Apps/tallyvine")"},
      {"dollar_and_quote", "/opt/a$b\"c", R"("/opt/a\\$b\\"c")"},
      {"backslash", "/opt/a\\b", R"("/opt/a\\\\b")"},
      {"percent", "/opt/100%/tv", "/opt/100%%/tv"},
      {"accented", "/home/jos\u00e9/tv", "/home/jos\u00e9/tv"},
  };
  for (const auto& c : cases) EXPECT_EQ(dl::exec_argument(c.arg), c.want) << c.name;
}

TEST(DeepLinkRegistration, DesktopEntry) {
  EXPECT_EQ(dl::desktop_file_name(identity), "com.orvex.tallyvine.desktop");
  EXPECT_EQ(dl::desktop_entry("/opt/tallyvine/tallyvine", identity, schemes),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Version=1.0\n"
            "Name=Tallyvine\n"
            "Comment=Tallyvine - Plataforma de Comercio Local Inteligente\n"
            "Exec=/opt/tallyvine/tallyvine %u\n"
            "Icon=com.orvex.tallyvine\n"
            "Terminal=false\n"
            "Categories=Office;Finance;\n"
            "MimeType=x-scheme-handler/tallyvine;\n"
            "StartupWMClass=com.orvex.tallyvine\n");
  constexpr std::string_view two[] = {"tallyvine", "tv-dev"};
  EXPECT_NE(dl::desktop_entry("/opt/tv", identity, two)
                .find("\nMimeType=x-scheme-handler/tallyvine;x-scheme-handler/tv-dev;\n"),
            std::string::npos);
}

TEST(DeepLinkRegistration, MimeappsEdit) {
  const std::string t = "x-scheme-handler/tallyvine", d = "com.orvex.tallyvine.desktop";
  struct Case {
    const char* name;
    std::string in, want;
  } cases[] = {
      {"empty_file", "", "\n[Default Applications]\nx-scheme-handler/tallyvine=com.orvex.tallyvine.desktop\n"},
      {"added_to_section", "[Default Applications]\ntext/plain=gedit.desktop\n",
       "[Default Applications]\ntext/plain=gedit.desktop\nx-scheme-handler/tallyvine=com.orvex.tallyvine.desktop\n"},
      {"replaced_in_place",
       "[Default Applications]\nx-scheme-handler/tallyvine=old.desktop\ntext/plain=gedit.desktop\n",
       "[Default Applications]\nx-scheme-handler/tallyvine=com.orvex.tallyvine.desktop\ntext/plain=gedit.desktop\n"},
      {"before_next_section_and_its_blank",
       "[Default Applications]\na/b=x.desktop\n\n[Added Associations]\nx-scheme-handler/tallyvine=y.desktop;\n",
       "[Default Applications]\na/b=x.desktop\nx-scheme-handler/tallyvine=com.orvex.tallyvine.desktop\n\n"
       "[Added Associations]\nx-scheme-handler/tallyvine=y.desktop;\n"},
      {"section_missing", "[Added Associations]\na/b=x.desktop;\n",
       "[Added Associations]\na/b=x.desktop;\n\n[Default Applications]\n"
       "x-scheme-handler/tallyvine=com.orvex.tallyvine.desktop\n"},
      {"no_final_line_break", "[Default Applications]\na/b=x.desktop",
       "[Default Applications]\na/b=x.desktop\nx-scheme-handler/tallyvine=com.orvex.tallyvine.desktop\n"},
      {"trailing_blanks_kept", "[Default Applications]\na/b=x.desktop\n\n\n",
       "[Default Applications]\na/b=x.desktop\nx-scheme-handler/tallyvine=com.orvex.tallyvine.desktop\n\n\n"},
      {"already_set", "[Default Applications]\nx-scheme-handler/tallyvine=com.orvex.tallyvine.desktop\n",
       "[Default Applications]\nx-scheme-handler/tallyvine=com.orvex.tallyvine.desktop\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(dl::set_default_application(c.in, t, d), c.want) << c.name;
}

}  // namespace
