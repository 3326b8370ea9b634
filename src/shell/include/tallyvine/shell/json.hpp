#pragma once
// A small JSON value: the payload of shell events and the arguments and results
// of page calls. Objects keep their key order, so what a page sends is what a
// handler sees.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tallyvine::shell {

class Json {
 public:
  using Array = std::vector<Json>;
  using Object = std::vector<std::pair<std::string, Json>>;

  Json() = default;  // null
  Json(std::nullptr_t) {}
  Json(bool b) : v_(b) {}
  Json(int n) : v_(static_cast<double>(n)) {}
  Json(std::int64_t n) : v_(static_cast<double>(n)) {}
  Json(double n) : v_(n) {}
  Json(const char* s) : v_(std::string(s)) {}
  Json(std::string s) : v_(std::move(s)) {}
  Json(std::string_view s) : v_(std::string(s)) {}
  Json(Array a) : v_(std::move(a)) {}
  Json(Object o) : v_(std::move(o)) {}

  bool is_null() const { return std::holds_alternative<std::monostate>(v_); }
  bool is_bool() const { return std::holds_alternative<bool>(v_); }
  bool is_number() const { return std::holds_alternative<double>(v_); }
  bool is_string() const { return std::holds_alternative<std::string>(v_); }
  bool is_array() const { return std::holds_alternative<Array>(v_); }
  bool is_object() const { return std::holds_alternative<Object>(v_); }

  // Accessors: the caller checks the kind first.
  bool as_bool() const { return std::get<bool>(v_); }
  double as_number() const { return std::get<double>(v_); }
  const std::string& as_string() const { return std::get<std::string>(v_); }
  const Array& as_array() const { return std::get<Array>(v_); }
  const Object& as_object() const { return std::get<Object>(v_); }
  Array& as_array() { return std::get<Array>(v_); }
  Object& as_object() { return std::get<Object>(v_); }

  // The member `key` of an object, or null when this is not an object or has no
  // such member.
  const Json* find(std::string_view key) const;
  // Typed member lookups; nullopt when absent or of another kind.
  std::optional<std::string> string_at(std::string_view key) const;
  std::optional<double> number_at(std::string_view key) const;
  std::optional<bool> bool_at(std::string_view key) const;

  // Sets (or replaces) a member; turns a null value into an object first.
  Json& set(std::string key, Json value);

  std::string dump() const;
  static std::optional<Json> parse(std::string_view text);

  friend bool operator==(const Json&, const Json&) = default;

 private:
  std::variant<std::monostate, bool, double, std::string, Array, Object> v_;
};

// Quotes and escapes a string as a JSON (and so JavaScript) string literal.
std::string json_quote(std::string_view s);

}  // namespace tallyvine::shell
