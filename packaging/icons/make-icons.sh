#!/usr/bin/env bash
# Draws the program's icon from the plan in the start picture (res/bitmaps/138.bmp): the
# markers around the centre target, in a frame of the start picture's blue. The PNGs are
# committed; run this (needs imagemagick) only when the start picture changes.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source="$here/../../res/bitmaps/138.bmp"
big="$(mktemp --suffix=.png)"
trap 'rm -f "$big"' EXIT
convert "$source" -crop 128x128+50+76 +repage -bordercolor '#1b3358' -border 6 \
    -filter point -resize 256x256 "$big"
for size in 16 24 32 48 64 128 256; do
    mkdir -p "$here/hicolor/${size}x${size}/apps"
    convert "$big" -filter Lanczos -resize "${size}x${size}" -strip \
        "$here/hicolor/${size}x${size}/apps/vellacorn-collector.png"
done
