#include "icon.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace tallyvine::shell::tray_detail {
namespace {

// Larger images are refused as fallback pixels: a window icon is at most a few
// hundred pixels wide, and the limit keeps width * height * 4 far from overflow.
constexpr int kMaxFallbackEdge = 8192;

std::expected<Ref<GdkPixbuf>, std::string> from_rgba(const RgbaImage& image) {
  if (image.width <= 0 || image.height <= 0 || image.width > kMaxFallbackEdge || image.height > kMaxFallbackEdge)
    return std::unexpected(std::string("the fallback icon has no valid size"));
  const std::size_t expected_size = std::size_t(image.width) * std::size_t(image.height) * 4;
  if (image.pixels.size() != expected_size)
    return std::unexpected(std::string("the fallback icon holds ") + std::to_string(image.pixels.size()) +
                           " bytes instead of " + std::to_string(expected_size));
  GBytes* bytes = g_bytes_new(image.pixels.data(), image.pixels.size());
  auto pixbuf = Ref<GdkPixbuf>::adopt(
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height, image.width * 4));
  g_bytes_unref(bytes);
  if (!pixbuf) return std::unexpected(std::string("the fallback icon cannot be wrapped"));
  return pixbuf;
}

// Scales `src` to fit a size x size square, keeping its aspect ratio. An image
// that already has the size is copied, so its pixels reach the host unchanged.
Ref<GdkPixbuf> scale_to(GdkPixbuf* src, int size) {
  const int w = gdk_pixbuf_get_width(src);
  const int h = gdk_pixbuf_get_height(src);
  int dw = size;
  int dh = size;
  if (w > h) dh = std::max(1, int(std::lround(double(size) * h / w)));
  if (h > w) dw = std::max(1, int(std::lround(double(size) * w / h)));
  if (dw == w && dh == h) return Ref<GdkPixbuf>::adopt(gdk_pixbuf_copy(src));
  // For reduction BILINEAR integrates over each target pixel's area, which is
  // what a 1024-pixel icon shrunk to panel size needs, at half the cost of HYPER.
  return Ref<GdkPixbuf>::adopt(gdk_pixbuf_scale_simple(src, dw, dh, GDK_INTERP_BILINEAR));
}

GVariant* pixmap_of(GdkPixbuf* pixbuf) {
  const int w = gdk_pixbuf_get_width(pixbuf);
  const int h = gdk_pixbuf_get_height(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const std::uint8_t* pixels = gdk_pixbuf_read_pixels(pixbuf);
  std::vector<std::uint8_t> argb(std::size_t(w) * std::size_t(h) * 4);
  for (int y = 0; y < h; ++y)
    rgba_to_argb_be(pixels + std::size_t(y) * std::size_t(stride), argb.data() + std::size_t(y) * std::size_t(w) * 4,
                    w);
  GVariant* data = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
  return g_variant_new("(ii@ay)", w, h, data);
}

}  // namespace

void rgba_to_argb_be(const std::uint8_t* rgba, std::uint8_t* argb, int pixel_count) {
  for (int i = 0; i < pixel_count; ++i, rgba += 4, argb += 4) {
    argb[0] = rgba[3];
    argb[1] = rgba[0];
    argb[2] = rgba[1];
    argb[3] = rgba[2];
  }
}

std::expected<IconSet, std::string> make_icon_set(std::span<const std::uint8_t> png, const RgbaImage& fallback) {
  IconSet set;
  auto source = icon::decode_png(png);
  if (!source) {
    auto alternative = from_rgba(fallback);
    if (!alternative)
      return std::unexpected("the tray icon cannot be decoded (" + source.error() + ") and " + alternative.error());
    source = std::move(alternative);
    set.from_fallback = true;
  }
  // Every pixmap is 8-bit RGBA from here on, whatever the PNG's colour type.
  Ref<GdkPixbuf> rgba = gdk_pixbuf_get_has_alpha(source->get())
                            ? *source
                            : Ref<GdkPixbuf>::adopt(gdk_pixbuf_add_alpha(source->get(), FALSE, 0, 0, 0));
  if (!rgba || gdk_pixbuf_get_bits_per_sample(rgba.get()) != 8 || gdk_pixbuf_get_n_channels(rgba.get()) != 4)
    return std::unexpected(std::string("the tray icon is not an 8-bit image"));

  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  for (int size : kPixmapSizes) {
    auto scaled = scale_to(rgba.get(), size);
    if (!scaled) {
      g_variant_builder_clear(&builder);
      return std::unexpected("the tray icon cannot be scaled to " + std::to_string(size) + " pixels");
    }
    g_variant_builder_add_value(&builder, pixmap_of(scaled.get()));
    set.largest = std::move(scaled);
  }
  set.pixmaps = VariantHandle::adopt(g_variant_builder_end(&builder));
  return set;
}

}  // namespace tallyvine::shell::tray_detail
