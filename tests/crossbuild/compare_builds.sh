#!/usr/bin/env bash
# Renders the same scenario through the Linux plug-in natively and through
# Ambrix.dll under Wine, then compares the two outputs: they must be the same
# samples, bit for bit.
# usage: compare_builds.sh NATIVE_RENDER NATIVE_PLUGIN WINE_RUN PREFIX WIN_RENDER WIN_PLUGIN WORKDIR
set -euo pipefail
native_render=$1 native_plugin=$2 wine_run=$3 prefix=$4 win_render=$5 win_plugin=$6 work=$7
for f in "$native_render" "$native_plugin"; do
  [ -e "$f" ] || { echo "the native build is missing $f (build the native preset first)" >&2; exit 1; }
done
mkdir -p "$work"
"$native_render" "$native_plugin" "$work/linux.raw"
"$wine_run" "$prefix" "$win_render" "Z:$win_plugin" "Z:$work/windows.raw"
"$native_render" --compare "$work/linux.raw" "$work/windows.raw" 0
