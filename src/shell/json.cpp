#include <tallyvine/shell/json.hpp>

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

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  std::optional<Json> document() {
    auto v = value(0);
    ws();
    if (!v || p_ != s_.size()) return std::nullopt;
    return v;
  }

 private:
  // Deep nesting is refused rather than risking the stack on hostile input.
  static constexpr int max_depth = 256;

  void ws() {
    while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t' || s_[p_] == '\n' || s_[p_] == '\r')) ++p_;
  }
  bool lit(std::string_view w) {
    if (s_.substr(p_, w.size()) != w) return false;
    p_ += w.size();
    return true;
  }

  std::optional<Json> value(int depth) {
    if (depth > max_depth) return std::nullopt;
    ws();
    if (p_ >= s_.size()) return std::nullopt;
    char c = s_[p_];
    if (c == '{') return object(depth);
    if (c == '[') return array(depth);
    if (c == '"') {
      auto str = string();
      if (!str) return std::nullopt;
      return Json(std::move(*str));
    }
    if (lit("true")) return Json(true);
    if (lit("false")) return Json(false);
    if (lit("null")) return Json(nullptr);
    return number();
  }

  std::optional<Json> number() {
    std::size_t start = p_;
    if (p_ < s_.size() && s_[p_] == '-') ++p_;
    auto digits = [&] {
      std::size_t b = p_;
      while (p_ < s_.size() && s_[p_] >= '0' && s_[p_] <= '9') ++p_;
      return p_ > b;
    };
    if (!digits()) return std::nullopt;
    if (p_ < s_.size() && s_[p_] == '.') {
      ++p_;
      if (!digits()) return std::nullopt;
    }
    if (p_ < s_.size() && (s_[p_] == 'e' || s_[p_] == 'E')) {
      ++p_;
      if (p_ < s_.size() && (s_[p_] == '+' || s_[p_] == '-')) ++p_;
      if (!digits()) return std::nullopt;
    }
    double d = 0;
    auto res = std::from_chars(s_.data() + start, s_.data() + p_, d);
    if (res.ec != std::errc() && res.ec != std::errc::result_out_of_range) return std::nullopt;
    return Json(d);
  }

  std::optional<std::uint32_t> hex4() {
    if (p_ + 4 > s_.size()) return std::nullopt;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      char c = s_[p_++];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<std::uint32_t>(c - 'A' + 10);
      else return std::nullopt;
    }
    return v;
  }

  std::optional<std::string> string() {
    ++p_;  // opening quote
    std::string out;
    while (p_ < s_.size()) {
      char c = s_[p_++];
      if (c == '"') return out;
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (p_ >= s_.size()) return std::nullopt;
      char e = s_[p_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          auto cp = hex4();
          if (!cp) return std::nullopt;
          if (*cp >= 0xD800 && *cp < 0xDC00 && s_.substr(p_, 2) == "\\u") {
            std::size_t save = p_;
            p_ += 2;
            auto lo = hex4();
            if (lo && *lo >= 0xDC00 && *lo < 0xE000) {
              *cp = 0x10000 + ((*cp - 0xD800) << 10) + (*lo - 0xDC00);
            } else {
              p_ = save;
              *cp = 0xFFFD;
            }
          } else if (*cp >= 0xD800 && *cp < 0xE000) {
            *cp = 0xFFFD;
          }
          append_utf8(out, *cp);
          break;
        }
        default: return std::nullopt;
      }
    }
    return std::nullopt;
  }

  std::optional<Json> array(int depth) {
    ++p_;
    Json::Array arr;
    ws();
    if (p_ < s_.size() && s_[p_] == ']') {
      ++p_;
      return Json(std::move(arr));
    }
    while (true) {
      auto v = value(depth + 1);
      if (!v) return std::nullopt;
      arr.push_back(std::move(*v));
      ws();
      if (p_ >= s_.size()) return std::nullopt;
      if (s_[p_] == ',') { ++p_; continue; }
      if (s_[p_] == ']') { ++p_; return Json(std::move(arr)); }
      return std::nullopt;
    }
  }

  std::optional<Json> object(int depth) {
    ++p_;
    Json obj = Json::Object{};
    ws();
    if (p_ < s_.size() && s_[p_] == '}') {
      ++p_;
      return obj;
    }
    while (true) {
      ws();
      if (p_ >= s_.size() || s_[p_] != '"') return std::nullopt;
      auto key = string();
      if (!key) return std::nullopt;
      ws();
      if (p_ >= s_.size() || s_[p_] != ':') return std::nullopt;
      ++p_;
      auto v = value(depth + 1);
      if (!v) return std::nullopt;
      obj.set(std::move(*key), std::move(*v));
      ws();
      if (p_ >= s_.size()) return std::nullopt;
      if (s_[p_] == ',') { ++p_; continue; }
      if (s_[p_] == '}') { ++p_; return obj; }
      return std::nullopt;
    }
  }

  std::string_view s_;
  std::size_t p_ = 0;
};

}  // namespace

std::string Json::dump() const {
  std::string out;
  dump_to(*this, out);
  return out;
}

std::optional<Json> Json::parse(std::string_view text) { return Parser(text).document(); }

}  // namespace tallyvine::shell
