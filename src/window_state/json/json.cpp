/*
 * Parses JSON text into a Value tree, and also converts, looks up and quotes values. parse first
 * checks that the whole input is well-formed UTF-8. A Parser then walks the text once with a
 * single cursor: value dispatches on the first character to the string, number, array and object
 * readers, which recurse back through value with a depth count. Numbers are kept as their source
 * text and are only converted on demand by as_u32 and as_i32. Object members keep their order and
 * any duplicates, which unique_member then refuses.
 */
#include "tallyvine/json/json.hpp"

#include <charconv>
#include <limits>

namespace tallyvine::json {
namespace {

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Encodes a code point as one to four UTF-8 bytes; for 0xE9 the two-byte branch gives 0xC3 (0xC0 |
// 3) and 0xA9 (0x80 | 0x29).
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
  explicit Parser(std::string_view text) : s_(text) {}

  // Succeeds only if exactly one value fills the text, with white space allowed around it;
  // trailing text such as "1 2" leaves the cursor short of the end and fails.
  std::optional<Value> document() {
    skip_ws();
    Value v;
    if (!value(v, 0)) return std::nullopt;
    skip_ws();
    if (i_ != s_.size()) return std::nullopt;
    return v;
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;

  bool at_end() const { return i_ >= s_.size(); }
  char peek() const { return s_[i_]; }
  void skip_ws() {
    while (!at_end() && is_ws(peek())) ++i_;
  }
  bool literal(std::string_view word) {
    // substr clamps at the end of the text, so a truncated word like "tru" compares shorter and
    // fails instead of reading past the end.
    if (s_.substr(i_, word.size()) != word) return false;
    i_ += word.size();
    return true;
  }

  bool value(Value& v, int depth) {
    if (at_end()) return false;
    // Each case sets the kind before reading; on failure the partly filled value is thrown away by
    // the callers. Any unrecognised first character falls to number, which refuses it.
    switch (peek()) {
      case 'n':
        v.kind = Value::Kind::null;
        return literal("null");
      case 't':
        v.kind = Value::Kind::boolean;
        v.boolean = true;
        return literal("true");
      case 'f':
        v.kind = Value::Kind::boolean;
        v.boolean = false;
        return literal("false");
      case '"':
        v.kind = Value::Kind::string;
        return string(v.text);
      case '[':
        v.kind = Value::Kind::array;
        return array(v, depth + 1);
      case '{':
        v.kind = Value::Kind::object;
        return object(v, depth + 1);
      default:
        v.kind = Value::Kind::number;
        return number(v.text);
    }
  }

  bool digits() {
    std::size_t start = i_;
    while (!at_end() && peek() >= '0' && peek() <= '9') ++i_;
    return i_ > start;
  }

  // Checks the JSON number grammar and keeps the matched text, for example "-0.5e+3". A leading 0
  // takes no further digits, so in "01" only "0" is read and the caller then fails on the stray
  // "1".
  bool number(std::string& out) {
    std::size_t start = i_;
    if (!at_end() && peek() == '-') ++i_;
    if (at_end()) return false;
    if (peek() == '0') {
      ++i_;
    } else if (peek() >= '1' && peek() <= '9') {
      digits();
    } else {
      return false;
    }
    if (!at_end() && peek() == '.') {
      ++i_;
      if (!digits()) return false;
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      ++i_;
      if (!at_end() && (peek() == '+' || peek() == '-')) ++i_;
      if (!digits()) return false;
    }
    out.assign(s_.substr(start, i_ - start));
    return true;
  }

  // Reads four hex digits, most significant first, so "00e9" yields 0xE9. The cursor moves even on
  // failure, which ends the whole parse anyway.
  bool hex4(std::uint32_t& out) {
    if (s_.size() - i_ < 4) return false;
    out = 0;
    for (int k = 0; k < 4; ++k) {
      char c = s_[i_++];
      out <<= 4;
      if (c >= '0' && c <= '9') out |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') out |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') out |= static_cast<std::uint32_t>(c - 'A' + 10);
      else return false;
    }
    return true;
  }

  // Called with the cursor on the opening quote. Raw bytes of 0x80 and above are copied as they
  // are, relying on parse having checked the UTF-8 beforehand; raw control characters must be
  // escaped.
  bool string(std::string& out) {
    ++i_;  // opening quote
    out.clear();
    while (true) {
      if (at_end()) return false;
      auto c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        ++i_;
        return true;
      }
      if (c < 0x20) return false;
      if (c != '\\') {
        out += static_cast<char>(c);
        ++i_;
        continue;
      }
      ++i_;
      if (at_end()) return false;
      char e = s_[i_++];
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
          std::uint32_t cp = 0;
          if (!hex4(cp)) return false;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            std::uint32_t low = 0;
            if (!literal("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          append_utf8(out, cp);
          break;
        }
        default:
          return false;
      }
    }
  }

  bool array(Value& v, int depth) {
    // The limit is checked before the bracket is consumed. Items get the same depth, since value
    // adds one only when a nested container opens. A trailing comma as in "[1,]" fails because
    // value sends "]" to number.
    if (depth > max_depth) return false;
    ++i_;
    skip_ws();
    if (!at_end() && peek() == ']') {
      ++i_;
      return true;
    }
    while (true) {
      skip_ws();
      Value item;
      if (!value(item, depth)) return false;
      v.items.push_back(std::move(item));
      skip_ws();
      if (at_end()) return false;
      if (peek() == ',') {
        ++i_;
        continue;
      }
      if (peek() == ']') {
        ++i_;
        return true;
      }
      return false;
    }
  }

  bool object(Value& v, int depth) {
    if (depth > max_depth) return false;
    ++i_;
    skip_ws();
    if (!at_end() && peek() == '}') {
      ++i_;
      return true;
    }
    while (true) {
      skip_ws();
      if (at_end() || peek() != '"') return false;
      std::string key;
      // Keys are read as full strings with escapes decoded, and repeated keys are all kept in
      // order.
      if (!string(key)) return false;
      skip_ws();
      if (at_end() || peek() != ':') return false;
      ++i_;
      skip_ws();
      Value member;
      if (!value(member, depth)) return false;
      v.members.push_back(Member{std::move(key), std::move(member)});
      skip_ws();
      if (at_end()) return false;
      if (peek() == ',') {
        ++i_;
        continue;
      }
      if (peek() == '}') {
        ++i_;
        return true;
      }
      return false;
    }
  }
};

template <class T>
std::optional<T> integer(const Value& v) {
  if (v.kind != Value::Kind::number) return std::nullopt;
  const std::string& t = v.text;
  if (t.find_first_of(".eE") != std::string::npos) return std::nullopt;
  if (std::numeric_limits<T>::min() == 0 && !t.empty() && t[0] == '-') return std::nullopt;
  T out{};
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
  if (ec != std::errc{} || end != t.data() + t.size()) return std::nullopt;
  return out;
}

}  // namespace

// Returns null both when the key is absent and when it occurs more than once, so a caller cannot
// pick one of two conflicting members.
const Value* Value::unique_member(std::string_view key) const {
  const Value* found = nullptr;
  for (const auto& [k, v] : members) {
    if (k != key) continue;
    if (found) return nullptr;
    found = &v;
  }
  return found;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    auto b0 = static_cast<unsigned char>(bytes[i]);
    if (b0 < 0x80) {
      ++i;
      continue;
    }
    int len = 0;
    std::uint32_t cp = 0;
    // Lead bytes C0, C1 and F5 to FF are refused outright, as they only start overlong or
    // out-of-range sequences.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      len = 2;
      cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      len = 3;
      cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      len = 4;
      cp = b0 & 0x07;
    } else {
      return false;
    }
    if (n - i < static_cast<std::size_t>(len)) return false;
    for (int k = 1; k < len; ++k) {
      auto b = static_cast<unsigned char>(bytes[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b & 0x3F);
    }
    // Catches the remaining overlong forms and values above 0x10FFFF; E0 80 80 decodes to 0 in
    // three bytes and is refused. Encoded surrogates are refused just after.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return false;
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;
    i += static_cast<std::size_t>(len);
  }
  return true;
}

std::optional<Value> parse(std::string_view text) {
  if (!is_valid_utf8(text)) return std::nullopt;
  return Parser(text).document();
}

std::optional<std::uint32_t> as_u32(const Value& v) { return integer<std::uint32_t>(v); }
std::optional<std::int32_t> as_i32(const Value& v) { return integer<std::int32_t>(v); }

std::string quote(std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace tallyvine::json
