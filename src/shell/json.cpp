#include <tallyvine/shell/json.hpp>

#include "tallyvine/json/json.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace tallyvine::shell {

const Json* Json::find(std::string_view key) const {
  if (!is_object()) return nullptr;
  for (const auto& [k, v] : as_object())
    if (k == key) return &v;
  return nullptr;
}

std::optional<std::string> Json::string_at(std::string_view key) const {
  const Json* v = find(key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->as_string();
}

std::optional<double> Json::number_at(std::string_view key) const {
  const Json* v = find(key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->as_number();
}

std::optional<bool> Json::bool_at(std::string_view key) const {
  const Json* v = find(key);
  if (!v || !v->is_bool()) return std::nullopt;
  return v->as_bool();
}

Json& Json::set(std::string key, Json value) {
  if (is_null()) v_ = Object{};
  auto& obj = as_object();
  for (auto& [k, v] : obj)
    if (k == key) {
      v = std::move(value);
      return *this;
    }
  obj.emplace_back(std::move(key), std::move(value));
  return *this;
}

std::string json_quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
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

namespace {

void dump_to(const Json& j, std::string& out) {
  if (j.is_null()) {
    out += "null";
  } else if (j.is_bool()) {
    out += j.as_bool() ? "true" : "false";
  } else if (j.is_number()) {
    double d = j.as_number();
    if (!std::isfinite(d)) {
      out += "null";
    } else if (d == std::trunc(d) && std::fabs(d) < 9.007199254740992e15) {
      out += std::to_string(static_cast<long long>(d));
    } else {
      char buf[32];
      auto res = std::to_chars(buf, buf + sizeof buf, d);
      out.append(buf, res.ptr);
    }
  } else if (j.is_string()) {
    out += json_quote(j.as_string());
  } else if (j.is_array()) {
    out += '[';
    bool first = true;
    for (const auto& v : j.as_array()) {
      if (!first) out += ',';
      first = false;
      dump_to(v, out);
    }
    out += ']';
  } else {
    out += '{';
    bool first = true;
    for (const auto& [k, v] : j.as_object()) {
      if (!first) out += ',';
      first = false;
      out += json_quote(k);
      out += ':';
      dump_to(v, out);
    }
    out += '}';
  }
}

// Reading goes through the strict reader that the window-state file uses; this
// turns its tree into the shell's value. Numbers become doubles, and a repeated
// key keeps its last value, as Json::set does.
Json from_value(const json::Value& v) {
  using Kind = json::Value::Kind;
  switch (v.kind) {
    case Kind::null:
      return Json();
    case Kind::boolean:
      return Json(v.boolean);
    case Kind::number: {
      double d = 0;
      std::from_chars(v.text.data(), v.text.data() + v.text.size(), d);
      return Json(d);
    }
    case Kind::string:
      return Json(v.text);
    case Kind::array: {
      Json::Array a;
      a.reserve(v.items.size());
      for (const auto& item : v.items) a.push_back(from_value(item));
      return Json(std::move(a));
    }
    case Kind::object: {
      Json obj = Json(Json::Object{});
      for (const auto& m : v.members) obj.set(m.key, from_value(m.value));
      return obj;
    }
  }
  return Json();
}

}  // namespace

std::string Json::dump() const {
  std::string out;
  dump_to(*this, out);
  return out;
}

std::optional<Json> Json::parse(std::string_view text) {
  auto v = json::parse(text);
  if (!v) return std::nullopt;
  return from_value(*v);
}

}  // namespace tallyvine::shell
