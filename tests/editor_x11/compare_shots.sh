#!/usr/bin/env bash
# Takes the deterministic editor picture (host/gui_common/editor_shot.h) of
# the Linux plug-in in the X11 test host and of both DLLs in the Windows one
# under Wine, with the same parameters, and compares the three BMP files:
# they must be the same bytes.
# usage: compare_shots.sh LINUX_TOOL LINUX_PLUGIN WINE_RUN WIN32_TREE WIN64_TREE WORKDIR NAME BLOCKS [INDEX=VALUE ...]
set -euo pipefail
linux_tool=$1 linux_plugin=$2 wine_run=$3 win32=$4 win64=$5 work=$6 name=$7 blocks=$8
shift 8
windows_tool=host/editor_host/ambrix-editor-shot.exe
for f in "$linux_tool" "$linux_plugin"; do
  [ -e "$f" ] || { echo "the native build is missing $f" >&2; exit 1; }
done
for tree in "$win32" "$win64"; do
  for f in "$tree/$windows_tool" "$tree/shell/Ambrix.dll"; do
    [ -e "$f" ] || { echo "the Windows build is missing $f (build the win32 and win64 presets first)" >&2; exit 1; }
  done
done
mkdir -p "$work"
rm -f "$work/$name"-*.bmp
"$linux_tool" "$linux_plugin" "$work/$name-linux.bmp" "$@" "--blocks=$blocks"
# Wine maps the Unix root to drive Z:.
for bits in 32 64; do
  tree=$win32
  [ "$bits" = 64 ] && tree=$win64
  "$wine_run" "$tree/wineprefix" "$tree/$windows_tool" "Z:$tree/shell/Ambrix.dll" \
    "Z:$work/$name-win$bits.bmp" "$@" "--blocks=$blocks"
done
status=0
for bits in 32 64; do
  if ! cmp -s "$work/$name-linux.bmp" "$work/$name-win$bits.bmp"; then
    # The first differing byte as a pixel: 54 header bytes, rows of 679 x 3
    # bytes padded to 2040, bottom row first.
    first=$(cmp "$work/$name-linux.bmp" "$work/$name-win$bits.bmp" | sed -E 's/.*byte ([0-9]+).*/\1/' || true)
    count=$(cmp -l "$work/$name-linux.bmp" "$work/$name-win$bits.bmp" 2>/dev/null | wc -l || true)
    if [[ $first =~ ^[0-9]+$ ]] && [ "$first" -gt 54 ]; then
      at=$((first - 55))
      echo "the Linux and the $bits-bit Windows editor differ in $count bytes; first at pixel" \
        "($(( at % 2040 / 3 )), $(( 250 - at / 2040 ))) (files in $work)" >&2
    else
      echo "the Linux and the $bits-bit Windows editor pictures differ (files in $work)" >&2
    fi
    status=1
  fi
done
[ "$status" = 0 ] && echo "$name: the Linux, 32-bit and 64-bit Windows editors paint the same bytes"
exit "$status"
