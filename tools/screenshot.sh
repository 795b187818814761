#!/usr/bin/env bash
# Writes docs/editor.png: the plug-in's editor as a host shows it, after a
# sine has played through it so that the scopes and the analyzer draw. The
# picture is taken twice, from the Windows build under Wine and from the
# Linux build in our X11 test host, each on a virtual X display, in the
# deterministic way (the audio plays behind the about panel, so no refresh
# can race it), and the two must be the same bytes. Builds what it needs
# first (the win32 and native presets, or the configured trees named by
# AMBRIX_WIN32_BUILD and AMBRIX_BUILD_DIR). Safe to re-run.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${AMBRIX_WIN32_BUILD:-build/win32}
[ -f "$build/build.ninja" ] || cmake --preset win32 >/dev/null
cmake --build "$build" --target ambrix_dll ambrix-editor-shot
build=$(cd "$build" && pwd)
native=${AMBRIX_BUILD_DIR:-build/native}
[ -f "$native/build.ninja" ] || cmake --preset native >/dev/null
cmake --build "$native" --target ambrix_vst_so ambrix-editor-shot-x11
native=$(cd "$native" && pwd)
# Blocks of 512 frames of the sine at 44.1 kHz behind the about panel.
blocks=40

# A prefix of its own, so that a test run in the same tree is not disturbed;
# a server left from an earlier run may hold a dead display, so it goes first.
prefix=$build/wineprefix-screenshot
stop_wine() { WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true; }
work=$(mktemp -d)
trap 'stop_wine; rm -rf "$work"' EXIT
stop_wine
# Wine maps the Unix root to drive Z:.
WINEDEBUG=-all xvfb-run -a -s "-screen 0 1280x1024x24" \
  tools/wine-run.sh "$prefix" "$build/host/editor_host/ambrix-editor-shot.exe" \
  "Z:$build/shell/Ambrix.dll" "Z:$work/editor.bmp" "--blocks=$blocks"
xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$native/host/editor_host_x11/ambrix-editor-shot-x11" "$native/shell/Ambrix.so" \
  "$work/editor-linux.bmp" "--blocks=$blocks"
cmp "$work/editor.bmp" "$work/editor-linux.bmp" ||
  { echo "the Windows and the Linux editor painted different pictures" >&2; exit 1; }

mkdir -p docs
/usr/bin/python3 - "$work/editor.bmp" docs/editor.png <<'PY'
# 24-bit bottom-up BMP (as ambrix-editor-shot writes it) to PNG.
import struct
import sys

import cairo

source, target = sys.argv[1], sys.argv[2]
data = open(source, "rb").read()
if data[:2] != b"BM":
    sys.exit(f"{source}: not a BMP file")
offset = struct.unpack_from("<I", data, 10)[0]
width, height = struct.unpack_from("<ii", data, 18)
bits = struct.unpack_from("<H", data, 28)[0]
if bits != 24 or width <= 0 or height <= 0:
    sys.exit(f"{source}: expected a 24-bit bottom-up bitmap")
row_bytes = (width * 3 + 3) & ~3
stride = cairo.ImageSurface.format_stride_for_width(cairo.FORMAT_RGB24, width)
pixels = bytearray(stride * height)
for y in range(height):
    row = data[offset + (height - 1 - y) * row_bytes:][:width * 3]
    out = y * stride
    for x in range(width):
        # cairo's RGB24 is a native-endian word 0x00RRGGBB: bytes B, G, R, unused.
        pixels[out + 4 * x:out + 4 * x + 3] = row[3 * x:3 * x + 3]
surface = cairo.ImageSurface.create_for_data(pixels, cairo.FORMAT_RGB24, width, height, stride)
surface.write_to_png(target)
PY
echo "wrote docs/editor.png (the same bytes from the DLL under Wine and from the .so on X11)"
