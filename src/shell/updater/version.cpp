/*
 * Parses and compares semantic versions of the form major.minor.patch with optional "-pre.release"
 * and "+build" parts. parse_version splits off the build part first, then the pre-release part,
 * then reads the three numbers; identifiers and number enforce the character and leading-zero
 * rules. operator<=> orders by the three numbers, then by pre-release, and never looks at build.
 * is_newer parses both strings and passes on either parse error.
 */
#include <tallyvine/updater/version.hpp>

#include <algorithm>
#include <charconv>
#include <optional>

namespace tallyvine::updater {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_char(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }
bool all_digits(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_digit); }

// A numeric identifier: digits, no leading zero unless it is "0", within 64 bits.
std::optional<std::uint64_t> number(std::string_view s) {
  // "007" is refused while "0" is accepted.
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars reports result_out_of_range for values above 2^64-1, so those are refused too.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// numeric_rule is used for pre-release, where all-digit identifiers must be valid numbers; build
// identifiers such as "001" pass. An empty identifier, as in "rc..1" or a trailing dot, is
// refused.
std::optional<std::vector<std::string>> identifiers(std::string_view s, bool numeric_rule) {
  std::vector<std::string> out;
  while (true) {
    const auto dot = s.find('.');
    const std::string_view id = s.substr(0, dot);
    if (id.empty() || !std::all_of(id.begin(), id.end(), is_ident_char)) return std::nullopt;
    if (numeric_rule && all_digits(id) && !number(id)) return std::nullopt;
    out.emplace_back(id);
    if (dot == std::string_view::npos) return out;
    s.remove_prefix(dot + 1);
  }
}

std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool na = all_digits(a), nb = all_digits(b);
  if (na && nb) {
    const auto x = number(a), y = number(b);
    if (x && y) return *x <=> *y;
  }
  // Numeric identifiers rank below alphanumeric ones: "1" < "alpha".
  if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
  // Byte-wise comparison, so "Beta" < "alpha".
  const int c = a.compare(b);
  return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

}  // namespace

std::strong_ordering operator<=>(const Version& a, const Version& b) {
  if (auto c = a.major <=> b.major; std::is_neq(c)) return c;
  if (auto c = a.minor <=> b.minor; std::is_neq(c)) return c;
  if (auto c = a.patch <=> b.patch; std::is_neq(c)) return c;
  // A release ranks above its pre-releases: 1.0.0-rc.1 < 1.0.0, since false <=> true is less; two
  // empty lists compare equal.
  if (a.pre_release.empty() || b.pre_release.empty()) return a.pre_release.empty() <=> b.pre_release.empty();
  const std::size_t n = std::min(a.pre_release.size(), b.pre_release.size());
  for (std::size_t i = 0; i < n; ++i)
    if (auto c = compare_identifier(a.pre_release[i], b.pre_release[i]); std::is_neq(c)) return c;
  // With an equal prefix the longer list is greater: alpha < alpha.1.
  return a.pre_release.size() <=> b.pre_release.size();
}

Result<Version> parse_version(std::string_view text) {
  const auto bad = [&] {
    return fail(Code::bad_version,
                "La versión \"" + std::string(text.substr(0, 64)) + "\" no es una versión semántica.");
  };
  if (text.size() > 256) return bad();
  Version v;
  std::string_view rest = text;
  // '+' is split first because build identifiers may themselves contain '-'.
  if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
    const auto build = identifiers(rest.substr(plus + 1), false);
    if (!build) return bad();
    v.build = std::string(rest.substr(plus + 1));
    rest = rest.substr(0, plus);
  }
  // The first '-' starts the pre-release; later hyphens stay inside its identifiers.
  if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
    auto pre = identifiers(rest.substr(dash + 1), true);
    if (!pre) return bad();
    v.pre_release = std::move(*pre);
    rest = rest.substr(0, dash);
  }
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto dot = rest.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return bad();
    const auto n = number(rest.substr(0, dot));
    if (!n) return bad();
    *parts[i] = *n;
    if (dot != std::string_view::npos) rest.remove_prefix(dot + 1);
  }
  return v;
}

Result<bool> is_newer(std::string_view offered, std::string_view installed) {
  auto a = parse_version(offered);
  if (!a) return std::unexpected(a.error());
  auto b = parse_version(installed);
  if (!b) return std::unexpected(b.error());
  // Build metadata is not compared, so 1.0.0+b is not newer than 1.0.0+a.
  return *a > *b;
}

}  // namespace tallyvine::updater
