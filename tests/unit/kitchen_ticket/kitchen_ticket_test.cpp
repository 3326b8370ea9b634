// The ticket's pure rules: the slug and file name, and the argument decoding.
#include <gtest/gtest.h>

#include "tallyvine/integrations/kitchen_ticket.hpp"

namespace kt = tallyvine::integrations::kitchen_ticket;

namespace {

// Each case checks slug and file_name together, so the file name is pinned as a fixed prefix plus
// the slug plus ".txt". The cases show letters lower-cased, underscores and digits kept, and any
// other character (punctuation, control or non-ASCII) turned into one dash per character. Leading
// and trailing dashes are trimmed, nothing is truncated, and an empty result falls back to
// "comanda". For example, "../../etc/passwd" becomes six dashes plus "etc-passwd", and trimming
// leaves "etc-passwd"; "###" trims to nothing, so it falls back.
TEST(KitchenTicketSlug, Table) {
  struct Case {
    const char* name;
    std::string code, slug;
  } cases[] = {
      {"mesa_pedido", "Mesa 4 / Pedido #12", "mesa-4---pedido--12"},
      {"only_punctuation", "###", "comanda"},
      {"only_accented_letter", "\u00f1", "comanda"},
      {"empty", "", "comanda"},
      {"underscores_kept", "__A__", "__a__"},
      {"dashes_trimmed", "-x-", "x"},
      {"inner_dashes_kept", "a--b", "a--b"},
      {"one_dash_per_character_not_per_byte", "a\u00f1\u20ac\U0001F355b", "a---b"},
      {"control_characters", "a\tb\nc\x01", "a-b-c"},
      {"digits_and_upper_case", "ORD-2024_07", "ord-2024_07"},
      {"path_characters", "../../etc/passwd", "etc-passwd"},
      {"long_kept_whole", std::string(300, 'A'), std::string(300, 'a')},
  };
  for (const auto& c : cases) {
    // The loop shares its assertions across all rows, so the trace names the failing row.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kt::slug(c.code), c.slug);
    // For "###" the expected name is "tallyvine-comanda-comanda.txt".
    EXPECT_EQ(kt::file_name(c.code), "tallyvine-comanda-" + c.slug + ".txt");
  }
}

}  // namespace
