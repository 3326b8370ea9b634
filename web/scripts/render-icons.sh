#!/usr/bin/env bash
# Renders every product icon from the one source drawing web/assets/icon.svg.
# The outputs are committed, so builds do not need these tools; run this again
# after changing the drawing. Needs rsvg-convert (librsvg2-bin) and ImageMagick.
set -euo pipefail
web="$(cd "$(dirname "$0")/.." && pwd)"
src="$web/assets/icon.svg"
pub="$web/public"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

png() { # size output
  rsvg-convert --width "$1" --height "$1" --keep-aspect-ratio "$src" --output "$tmp/raw.png"
  # Re-encode as 8-bit RGBA without text or time chunks so that a rerun gives the same bytes.
  convert "$tmp/raw.png" -strip -define png:color-type=6 -define png:bit-depth=8 "PNG32:$2"
}

png 1024 "$pub/tallyvine-icon.png"   # application, window and tray icon
png 512 "$pub/icon-512.png"
png 192 "$pub/icon-192.png"
png 180 "$pub/apple-icon.png"
png 256 "$pub/icon.png"

for size in 16 32 48; do png "$size" "$tmp/favicon-$size.png"; done
convert "$tmp/favicon-16.png" "$tmp/favicon-32.png" "$tmp/favicon-48.png" -strip "$pub/favicon.ico"

png 128 "$tmp/icon-128.png"
convert "$tmp/icon-128.png" -strip -define webp:lossless=true "$pub/tallyvine-icon-128.webp"

# The desktop entry's hicolor icons and the executable's default window icon.
native="$web/../src/lib/resources/icons"
for size in 16 24 32 48 64 128 256; do png "$size" "$native/$size.png"; done

echo "render-icons: icons written to $pub and $native"
