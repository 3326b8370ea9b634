#pragma once
// The tray image: the PNG (or the fallback pixels) turned into the pixmaps a
// StatusNotifierItem publishes and the pixbuf an XEmbed icon shows.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include <tallyvine/shell/icon_pixbuf.hpp>

#include "glib_handle.hpp"
#include "tallyvine/shell/tray.hpp"

namespace tallyvine::shell::tray_detail {

// Square edge lengths published in IconPixmap. Panels are 16 to 32 pixels high
// on most desktops and 48 to 64 on high-density screens; hosts pick the nearest
// size, so these spare them scaling a 1024-pixel image on every repaint.
inline constexpr int kPixmapSizes[] = {16, 22, 24, 32, 48, 64};

struct IconSet {
  VariantHandle pixmaps;   // a(iiay): width, height, ARGB32 in network byte order
  Ref<GdkPixbuf> largest;  // the biggest scaled image, for the XEmbed icon
  bool from_fallback = false;
};

// Decodes `png`; when that fails, uses `fallback`. Fails only if both are unusable.
std::expected<IconSet, std::string> make_icon_set(std::span<const std::uint8_t> png, const RgbaImage& fallback);

using icon::png_structure_error;

// Converts one row of RGBA pixels to ARGB32 in network byte order (A, R, G, B).
void rgba_to_argb_be(const std::uint8_t* rgba, std::uint8_t* argb, int pixel_count);

}  // namespace tallyvine::shell::tray_detail
