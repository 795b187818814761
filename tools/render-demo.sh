#!/usr/bin/env bash
# From a fresh Debian 12 machine to the built-in guitar riff rendered through
# every factory program: installs what the build needs, configures and builds
# the native preset, renders one file per program and prints one table: the
# riff's rate, length, input peak and RMS and the latency once above it, then
# a row per program with its name, output peak and RMS, clipped samples and
# realtime factor.
# usage: tools/render-demo.sh [OUTPUT_DIR]     (default: ./render-out)
# AMBRIX_BUILD_DIR names another build tree of the native preset (default:
# build/native); the README check runs the demo in the tree it tests.
# Safe to re-run: set-up and build only do what is missing.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${1:-render-out}
build=${AMBRIX_BUILD_DIR:-$root/build/native}
case $build in /*) ;; *) build=$PWD/$build ;; esac

# The set-up and build say nothing on stdout, so that the table is what the
# demo prints there; their log is shown when they fail.
echo "Setting up and building $build (minutes on a fresh machine) ..." >&2
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! (
  "$root/tools/setup-debian.sh"
  cd "$root"
  cmake --preset native -B "$build"
  cmake --build "$build" -j"$(nproc)"
) >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
"$build/host/render/ambrix-render" --all-programs --out-dir "$out"
echo "Rendered into $out"
