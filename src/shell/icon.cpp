#include <tallyvine/shell/icon_pixbuf.hpp>

#include <algorithm>

namespace tallyvine::shell::icon {

namespace {

std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

}  // namespace

std::string png_structure_error(std::span<const std::uint8_t> png) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (png.size() < sizeof kSignature || !std::equal(std::begin(kSignature), std::end(kSignature), png.begin()))
    return "not a PNG file";
  std::size_t at = sizeof kSignature;
  while (true) {
    // Each chunk: 4-byte length, 4-byte type, the data, a 4-byte CRC.
    if (png.size() - at < 12) return "the PNG file is cut short";
    const std::size_t length = be32(&png[at]);
    if (length > 0x7FFFFFFFu || png.size() - at - 12 < length) return "the PNG file is cut short";
    const bool end = std::equal(&png[at + 4], &png[at + 8], "IEND");
    at += 12 + length;
    if (end) return "";  // anything after IEND is not part of the image
  }
}

std::expected<glib::Ref<GdkPixbuf>, std::string> decode_png(std::span<const std::uint8_t> png) {
  using glib::OwnedError;
  using glib::Ref;
  if (png.empty()) return std::unexpected(std::string("no PNG data"));
  // gdk-pixbuf's PNG loader is progressive: a file cut short after its header
  // yields a half-drawn image and no error. The chunk walk refuses that first.
  if (auto complete = png_structure_error(png); !complete.empty()) return std::unexpected(complete);
  GError* raw = nullptr;
  auto loader = Ref<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type("png", &raw));
  if (!loader) {
    OwnedError err(raw);
    return std::unexpected(std::string("no PNG loader: ") + glib::error_text(err.get()));
  }
  // The loader must be closed even after a failed write, or it warns when it
  // is finalized; the first error is the one worth reporting.
  const bool wrote = gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), &raw);
  OwnedError write_err(raw);
  raw = nullptr;
  const bool closed = gdk_pixbuf_loader_close(loader.get(), wrote ? &raw : nullptr);
  OwnedError close_err(raw);
  if (!wrote) return std::unexpected(glib::error_text(write_err.get()));
  if (!closed) return std::unexpected(std::string(close_err ? close_err->message : "truncated PNG"));
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!pixbuf) return std::unexpected(std::string("the PNG holds no image"));
  return Ref<GdkPixbuf>::add(pixbuf);
}

std::expected<glib::Ref<GdkPixbuf>, std::string> decode_png(std::span<const std::byte> png) {
  return decode_png(std::span(reinterpret_cast<const std::uint8_t*>(png.data()), png.size()));
}

std::expected<RgbaPixels, std::string> decode_png_rgba(std::span<const std::byte> png) {
  auto decoded = decode_png(png);
  if (!decoded) return std::unexpected(decoded.error());
  GdkPixbuf* pb = decoded->get();
  if (!gdk_pixbuf_get_has_alpha(pb) || gdk_pixbuf_get_bits_per_sample(pb) != 8 || gdk_pixbuf_get_n_channels(pb) != 4)
    return std::unexpected(std::string("the PNG is not 8-bit RGBA"));
  RgbaPixels out;
  out.width = gdk_pixbuf_get_width(pb);
  out.height = gdk_pixbuf_get_height(pb);
  const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pb));
  const auto row = static_cast<std::size_t>(out.width) * 4;
  const std::uint8_t* px = gdk_pixbuf_read_pixels(pb);
  out.pixels.reserve(row * static_cast<std::size_t>(out.height));
  for (int y = 0; y < out.height; ++y) {
    const std::uint8_t* line = px + static_cast<std::size_t>(y) * stride;
    out.pixels.insert(out.pixels.end(), line, line + row);
  }
  return out;
}

}  // namespace tallyvine::shell::icon
