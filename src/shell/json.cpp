#include <tallyvine/shell/json.hpp>

namespace tallyvine::shell {

namespace {

// Counts nesting and stops the parse as soon as it goes too deep; nothing is
// built, so a hostile document costs one linear scan.
struct DepthCheck : nlohmann::json_sax<Json> {
  int depth = 0;
  bool too_deep = false;
  bool enter() {
    if (++depth <= max_json_depth) return true;
    too_deep = true;
    return false;
  }
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return enter(); }
  bool key(string_t&) override { return true; }
  bool end_object() override { return --depth, true; }
  bool start_array(std::size_t) override { return enter(); }
  bool end_array() override { return --depth, true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

}  // namespace

const Json* member(const Json& j, std::string_view key) {
  if (!j.is_object()) return nullptr;
  auto it = j.find(key);
  return it == j.end() ? nullptr : &*it;
}

std::optional<std::string> string_at(const Json& j, std::string_view key) {
  const Json* v = member(j, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<double> number_at(const Json& j, std::string_view key) {
  const Json* v = member(j, key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

std::optional<bool> bool_at(const Json& j, std::string_view key) {
  const Json* v = member(j, key);
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

std::string dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::optional<Json> parse_json(std::string_view text) {
  DepthCheck check;
  if (!Json::sax_parse(text.begin(), text.end(), &check, nlohmann::detail::input_format_t::json, true) ||
      check.too_deep)
    return std::nullopt;
  Json out = Json::parse(text.begin(), text.end(), nullptr, false);
  if (out.is_discarded()) return std::nullopt;
  return out;
}

std::string json_quote(std::string_view s) {
  std::string out = Json(std::string(s)).dump(-1, ' ', false, Json::error_handler_t::replace);
  // U+2028 and U+2029 end lines in older JavaScript parsers; escaping them keeps
  // the text safe to paste into a script.
  for (std::string::size_type p = 0; (p = out.find("\xE2\x80", p)) != std::string::npos;) {
    if (p + 2 < out.size() && (out[p + 2] == '\xA8' || out[p + 2] == '\xA9')) {
      out.replace(p, 3, out[p + 2] == '\xA8' ? "\\u2028" : "\\u2029");
      p += 6;
    } else {
      p += 2;
    }
  }
  return out;
}

}  // namespace tallyvine::shell
