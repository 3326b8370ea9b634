#include "tallyvine/window_state/window_state.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include <nlohmann/json.hpp>

namespace tallyvine::window_state {
namespace {

constexpr std::array<std::string_view, 5> field_names = {"width", "height", "x", "y", "maximized"};

// Nesting deeper than this is refused. The library's parser keeps its own
// stack on the heap, so this is not about the call stack: hostile input simply
// has no business being deep, and a bound keeps the work small.
constexpr std::size_t max_depth = 128;

// Reads the file's strict rules off the library's parse events, so no document
// tree is built: the top level must be an object or an array; at the object's
// level each of the five keys must come exactly once (any other key, repeated
// or not, is skipped with whatever value it has, which the library still
// checks for syntax); the array must hold exactly five values in field order.
// Numbers arrive as unsigned (no sign), signed (written with a minus sign, "-0"
// included) or floating (a fraction or an exponent, or too big for 64 bits),
// which is exactly the distinction the ranges need. Returning false from an
// event stops the parse.
class StrictReader {
 public:
  using json = nlohmann::json;

  bool null() { return scalar(Scalar{}); }
  bool boolean(bool value) { return scalar(Scalar{.kind = Scalar::Kind::boolean, .boolean = value}); }
  bool number_integer(json::number_integer_t value) {
    return scalar(Scalar{.kind = Scalar::Kind::negative, .integer = value});
  }
  bool number_unsigned(json::number_unsigned_t value) {
    return scalar(Scalar{.kind = Scalar::Kind::unsigned_integer, .unsigned_integer = value});
  }
  bool number_float(json::number_float_t, const json::string_t&) { return scalar(Scalar{}); }
  bool string(json::string_t&) { return scalar(Scalar{}); }
  bool binary(json::binary_t&) { return false; }

  bool start_object(std::size_t) { return open(Container::object); }
  bool start_array(std::size_t) { return open(Container::array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(json::string_t& name) {
    if (depth_ != 1) return true;
    field_ = skip;
    for (std::size_t i = 0; i < field_names.size(); ++i) {
      if (name != field_names[i]) continue;
      if (seen_[i]) return false;  // a repeated key
      seen_[i] = true;
      field_ = i;
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  std::optional<PersistedWindowState> result() const {
    if (!done_) return std::nullopt;
    for (bool seen : seen_)
      if (!seen) return std::nullopt;
    return state_;
  }

 private:
  enum class Container { object, array };
  struct Scalar {
    enum class Kind { other, boolean, negative, unsigned_integer } kind = Kind::other;
    bool boolean = false;
    std::int64_t integer = 0;
    std::uint64_t unsigned_integer = 0;
  };
  static constexpr std::size_t skip = field_names.size();

  // The field the next value at the top container's level goes to, or skip.
  std::size_t next_field() {
    if (top_ == Container::object) return field_;
    if (items_ >= field_names.size()) return skip;
    return items_;
  }

  bool scalar(const Scalar& v) {
    if (depth_ == 0) return false;  // a bare value is no record
    if (depth_ > 1) return true;    // inside a skipped value
    if (top_ == Container::array && items_ >= field_names.size()) return false;
    std::size_t field = next_field();
    if (top_ == Container::array) {
      seen_[field] = true;
      ++items_;
    }
    if (field == skip) return true;
    return store(field, v);
  }

  bool store(std::size_t field, const Scalar& v) {
    using Kind = Scalar::Kind;
    constexpr auto u32_max = std::numeric_limits<std::uint32_t>::max();
    constexpr auto i32_min = std::numeric_limits<std::int32_t>::min();
    constexpr auto i32_max = std::numeric_limits<std::int32_t>::max();
    switch (field) {
      case 0:
      case 1: {
        // A minus sign is refused even on zero.
        if (v.kind != Kind::unsigned_integer || v.unsigned_integer > u32_max) return false;
        (field == 0 ? state_.width : state_.height) = static_cast<std::uint32_t>(v.unsigned_integer);
        return true;
      }
      case 2:
      case 3: {
        std::int32_t value = 0;
        if (v.kind == Kind::unsigned_integer && v.unsigned_integer <= static_cast<std::uint64_t>(i32_max))
          value = static_cast<std::int32_t>(v.unsigned_integer);
        else if (v.kind == Kind::negative && v.integer >= i32_min) value = static_cast<std::int32_t>(v.integer);
        else return false;
        (field == 2 ? state_.x : state_.y) = value;
        return true;
      }
      default:
        if (v.kind != Kind::boolean) return false;
        state_.maximized = v.boolean;
        return true;
    }
  }

  bool open(Container kind) {
    if (depth_ == 0) {
      top_ = kind;
    } else if (depth_ == 1) {
      // A container as the value of one of the five fields is the wrong type.
      if (top_ == Container::array && items_ >= field_names.size()) return false;
      std::size_t field = next_field();
      if (top_ == Container::array) ++items_;
      if (field != skip) return false;
    }
    if (++depth_ > max_depth) return false;
    return true;
  }

  bool close() {
    --depth_;
    if (depth_ == 0) done_ = true;
    return true;
  }

  PersistedWindowState state_;
  std::array<bool, field_names.size()> seen_{};
  Container top_ = Container::object;
  std::size_t depth_ = 0;
  std::size_t items_ = 0;
  std::size_t field_ = skip;
  bool done_ = false;
};

}  // namespace

std::optional<PersistedWindowState> parse(std::string_view text) {
  // The library reads a NUL byte as the end of its input and skips a UTF-8
  // byte-order mark at the start; neither belongs in the file, and the first
  // would let trailing text through unseen.
  if (text.find('\0') != std::string_view::npos || text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  StrictReader reader;
  // Strict: white space only after the document. The library checks the
  // syntax, string escapes and the UTF-8 of strings; outside strings only
  // ASCII is valid JSON.
  if (!nlohmann::json::sax_parse(text.data(), text.data() + text.size(), &reader, nlohmann::json::input_format_t::json,
                                 /*strict=*/true, /*ignore_comments=*/false))
    return std::nullopt;
  return reader.result();
}

std::string format(const PersistedWindowState& s) {
  std::string out;
  out.reserve(80);
  out += "{\"width\":";
  out += std::to_string(s.width);
  out += ",\"height\":";
  out += std::to_string(s.height);
  out += ",\"x\":";
  out += std::to_string(s.x);
  out += ",\"y\":";
  out += std::to_string(s.y);
  out += ",\"maximized\":";
  out += s.maximized ? "true" : "false";
  out += '}';
  return out;
}

PersistedWindowState clamp_to_minimum(PersistedWindowState s) {
  if (s.width <= min_width) s.width = min_width;
  if (s.height <= min_height) s.height = min_height;
  return s;
}

void apply(StateWindow& window, const PersistedWindowState& stored) {
  const PersistedWindowState s = clamp_to_minimum(stored);
  auto dimension = [](std::uint32_t v) {
    return static_cast<int>(std::min<std::uint32_t>(v, std::numeric_limits<int>::max()));
  };
  (void)window.set_inner_size({dimension(s.width), dimension(s.height)});
  (void)window.set_outer_position({s.x, s.y});
  if (s.maximized) (void)window.maximize();
}

std::optional<PersistedWindowState> current(StateWindow& window) {
  auto size = window.inner_size();
  if (!size || size->width <= 0 || size->height <= 0) return std::nullopt;
  auto position = window.outer_position();
  if (!position) return std::nullopt;
  return PersistedWindowState{static_cast<std::uint32_t>(size->width), static_cast<std::uint32_t>(size->height),
                              position->x, position->y, window.is_maximized().value_or(false)};
}

}  // namespace tallyvine::window_state
