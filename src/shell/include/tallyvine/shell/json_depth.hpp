#pragma once
// Whether a JSON text nests deeper than a limit, found by one scan that builds
// nothing, so a hostile document costs one linear pass before anything is
// built or written again recursively. Header-only and free of the rest of the
// shell, so the updater's feed reader and the page calls share one check.
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tallyvine::shell {

namespace detail {

// Counts nesting and stops the scan as soon as it goes too deep.
template <typename BasicJson>
struct DepthScan : nlohmann::json_sax<BasicJson> {
  using sax = nlohmann::json_sax<BasicJson>;
  explicit DepthScan(int max_depth) : limit(max_depth) {}
  int limit;
  int depth = 0;
  bool too_deep = false;
  bool enter() {
    if (++depth <= limit) return true;
    too_deep = true;
    return false;
  }
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(typename sax::number_integer_t) override { return true; }
  bool number_unsigned(typename sax::number_unsigned_t) override { return true; }
  bool number_float(typename sax::number_float_t, const typename sax::string_t&) override { return true; }
  bool string(typename sax::string_t&) override { return true; }
  bool binary(typename sax::binary_t&) override { return true; }
  bool start_object(std::size_t) override { return enter(); }
  bool key(typename sax::string_t&) override { return true; }
  bool end_object() override { return --depth, true; }
  bool start_array(std::size_t) override { return enter(); }
  bool end_array() override { return --depth, true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

}  // namespace detail

// True when `text` opens more than `limit` arrays or objects inside each
// other. A text that is not JSON is not too deep: its parse refuses it.
template <typename BasicJson>
bool nests_deeper_than(std::string_view text, int limit) {
  detail::DepthScan<BasicJson> scan(limit);
  (void)BasicJson::sax_parse(text.begin(), text.end(), &scan, nlohmann::detail::input_format_t::json, true);
  return scan.too_deep;
}

}  // namespace tallyvine::shell
