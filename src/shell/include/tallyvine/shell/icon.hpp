#pragma once
// The one PNG decoding of the shell, for the window icon, the tray icon and
// anything else that shows the application's image. The decoding into a
// GdkPixbuf, for the GTK backend, is in icon_pixbuf.hpp.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace tallyvine::shell::icon {

// Empty when `png` is a complete chunk sequence from the signature to IEND
// (contents not checked: the decoder does that); otherwise what is wrong.
std::string png_structure_error(std::span<const std::uint8_t> png);

// 8-bit RGBA pixels, not premultiplied, rows packed without padding.
struct RgbaPixels {
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes
  int width = 0;
  int height = 0;
};

// The pixels of a decoded PNG that has an alpha channel and 8 bits per sample;
// an error for any other image.
std::expected<RgbaPixels, std::string> decode_png_rgba(std::span<const std::byte> png);

}  // namespace tallyvine::shell::icon
