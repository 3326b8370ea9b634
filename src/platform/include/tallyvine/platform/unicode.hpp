#pragma once
// The one UTF-8 check of the program, and the helpers of the code that reads
// outside text: white space as Unicode defines it (the White_Space property), a
// strict validity check (no overlong forms, no surrogates, nothing above
// U+10FFFF) and a lossy decoder that replaces invalid sequences with U+FFFD.
// Header-only and free of any library, so fuzz targets and the shell's pure
// rules can take it as it is.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tallyvine::platform::unicode {

inline bool is_white_space(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes the code point at `i` of valid UTF-8 and advances `i` past it.
inline std::uint32_t next(std::string_view s, std::size_t& i) {
  auto b = static_cast<unsigned char>(s[i]);
  std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  if (i + n > s.size()) n = s.size() - i;
  std::uint32_t c = n == 1 ? b : n == 2 ? (b & 0x1Fu) : n == 3 ? (b & 0x0Fu) : (b & 0x07u);
  for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
  i += n;
  return c;
}

// Removes leading and trailing white space from valid UTF-8.
inline std::string_view trim(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t i = begin;
    if (!is_white_space(next(s, i))) break;
    begin = i;
  }
  std::size_t end = s.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    std::size_t i = start;
    if (!is_white_space(next(s, i))) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

// Splits valid UTF-8 at runs of white space; no empty pieces.
inline std::vector<std::string_view> split_white_space(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0, piece = std::string_view::npos;
  while (i < s.size()) {
    std::size_t at = i;
    bool space = is_white_space(next(s, i));
    if (space && piece != std::string_view::npos) {
      out.push_back(s.substr(piece, at - piece));
      piece = std::string_view::npos;
    } else if (!space && piece == std::string_view::npos) {
      piece = at;
    }
  }
  if (piece != std::string_view::npos) out.push_back(s.substr(piece));
  return out;
}

// The sequence that starts at `i`: how many bytes its lead byte announces (0
// for a byte that cannot lead one) and how many of them, from the start, are
// well-formed (no overlong forms, no surrogates, nothing above U+10FFFF).
struct Sequence {
  std::size_t length;
  std::size_t good;
};

inline Sequence sequence_at(std::string_view bytes, std::size_t i) {
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char b = at(i);
  if (b < 0x80) return {1, 1};
  std::size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  // One row per line of the table of well-formed sequences (RFC 3629), so
  // several rows share a length on purpose.
  // NOLINTBEGIN(bugprone-branch-clone)
  if (b >= 0xC2 && b <= 0xDF) len = 2;
  else if (b == 0xE0) len = 3, lo = 0xA0;
  else if (b >= 0xE1 && b <= 0xEC) len = 3;
  else if (b == 0xED) len = 3, hi = 0x9F;
  else if (b >= 0xEE && b <= 0xEF) len = 3;
  else if (b == 0xF0) len = 4, lo = 0x90;
  else if (b >= 0xF1 && b <= 0xF3) len = 4;
  else if (b == 0xF4) len = 4, hi = 0x8F;
  // NOLINTEND(bugprone-branch-clone)
  std::size_t good = len ? 1 : 0;
  // Only the second byte has a narrowed range; the rest are plain
  // continuation bytes.
  while (good > 0 && good < len && i + good < bytes.size()) {
    const unsigned char c = at(i + good);
    if (good == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF)) break;
    ++good;
  }
  return {len, good};
}

// Whether `bytes` is well-formed UTF-8.
inline bool is_valid(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const Sequence s = sequence_at(bytes, i);
    if (s.length == 0 || s.good != s.length) return false;
    i += s.length;
  }
  return true;
}

// Decodes bytes as UTF-8, replacing each maximal invalid subsequence with
// U+FFFD, as browsers and most runtimes do.
inline std::string decode_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Sequence s = sequence_at(bytes, i);
    if (s.length && s.good == s.length) {
      out.append(bytes.substr(i, s.length));
      i += s.length;
    } else {
      out += "\xEF\xBF\xBD";
      i += s.good ? s.good : 1;
    }
  }
  return out;
}

}  // namespace tallyvine::platform::unicode
