#pragma once
// The PNG decoding into a GdkPixbuf, for the window and tray icons of the GTK
// backend.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include <tallyvine/shell/glib.hpp>
#include <tallyvine/shell/icon.hpp>

namespace tallyvine::shell::icon {

// Decodes a complete PNG file; the error says what is wrong with it. A file cut
// short is refused, not drawn in part.
std::expected<glib::Ref<GdkPixbuf>, std::string> decode_png(std::span<const std::uint8_t> png);
std::expected<glib::Ref<GdkPixbuf>, std::string> decode_png(std::span<const std::byte> png);

}  // namespace tallyvine::shell::icon
