#include <tallyvine/shell/json.hpp>

#include <tallyvine/shell/json_depth.hpp>

namespace tallyvine::shell {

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
  if (nests_deeper_than<Json>(text, max_json_depth)) return std::nullopt;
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
