// The ticket's pure rules: the slug and file name, and the argument decoding.
#include <gtest/gtest.h>

#include "tallyvine/integrations/kitchen_ticket.hpp"

namespace kt = tallyvine::integrations::kitchen_ticket;

namespace {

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
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kt::slug(c.code), c.slug);
    EXPECT_EQ(kt::file_name(c.code), "tallyvine-comanda-" + c.slug + ".txt");
  }
}

TEST(KitchenTicketArgs, Table) {
  using P = kt::RestaurantKitchenTicketPrintPayload;
  struct Case {
    const char* name;
    std::string json;
    std::optional<P> want;
  } cases[] = {
      {"object", R"({"payload":{"tracking_code":"A1","content":"x\r\ny"}})", P{"A1", "x\r\ny"}},
      {"object_other_order_extra_keys", R"({"payload":{"content":"c","extra":[1],"tracking_code":"t"},"k":1})",
       P{"t", "c"}},
      {"array", R"({"payload":["A1","caf\u00e9"]})", P{"A1", "caf\u00e9"}},
      {"empty_strings", R"({"payload":["",""]})", P{"", ""}},
      {"missing_payload", R"({"tracking_code":"A1","content":"x"})", std::nullopt},
      {"missing_content", R"({"payload":{"tracking_code":"A1"}})", std::nullopt},
      {"number_code", R"({"payload":{"tracking_code":12,"content":"x"}})", std::nullopt},
      {"null_content", R"({"payload":{"tracking_code":"a","content":null}})", std::nullopt},
      {"array_of_one", R"({"payload":["A1"]})", std::nullopt},
      {"array_of_three", R"({"payload":["A1","x","y"]})", std::nullopt},
      {"array_with_number", R"({"payload":["A1",5]})", std::nullopt},
      {"repeated_field", R"({"payload":{"tracking_code":"a","tracking_code":"b","content":"x"}})", std::nullopt},
      {"payload_string", R"({"payload":"A1"})", std::nullopt},
      {"not_json", "payload", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(kt::decode_args(c.json), c.want) << c.name;
}

}  // namespace
