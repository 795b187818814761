#!/usr/bin/env bash
# From a fresh Debian 12 machine to the built-in guitar riff rendered through
# every factory program: installs what the build needs, configures and builds
# the native preset, renders one file per program and prints each summary.
# usage: tools/render-demo.sh [OUTPUT_DIR]     (default: ./render-out)
# Safe to re-run: set-up and build only do what is missing.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${1:-render-out}

"$root/tools/setup-debian.sh"
(
  cd "$root"
  cmake --preset native
  cmake --build build/native -j"$(nproc)"
)
"$root/build/native/host/render/ambrix-render" --all-programs --out-dir "$out"
echo "Rendered into $out"
