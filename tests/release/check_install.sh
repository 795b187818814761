#!/usr/bin/env bash
# `cmake --install` of the native tree into a fresh prefix gives a renderer
# that finds its plug-in and renders the built-in riff.
# usage: check_install.sh BUILD_DIR WORK_DIR
set -euo pipefail
build=$1 work=$2
rm -rf "$work"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
[ -f "$work/prefix/lib/vst/Ambrix.so" ] || { echo "FAIL: no lib/vst/Ambrix.so in the prefix" >&2; exit 1; }
# The dynamic loader's log names the plug-in file opened: it must be the
# installed one, not the build tree's.
LD_DEBUG=files "$work/prefix/bin/ambrix-render" -q -o "$work/riff.wav" 2>"$work/loader.log"
grep -q "file=$work/prefix/bin/../lib/vst/Ambrix.so" "$work/loader.log" ||
  { echo "FAIL: the installed renderer did not load the installed plug-in" >&2; exit 1; }
[ -s "$work/riff.wav" ] || { echo "FAIL: the installed renderer wrote nothing" >&2; exit 1; }
echo "the installed renderer rendered the riff"
