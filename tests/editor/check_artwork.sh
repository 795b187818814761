#!/usr/bin/env bash
# Regenerates the editor's bitmaps into a scratch folder and compares them byte
# for byte with the committed ones in resources/bitmaps.
# Usage: check_artwork.sh [source root]
set -euo pipefail

root="${1:-$(cd "$(dirname "$0")/../.." && pwd)}"
python=/usr/bin/python3
committed="$root/resources/bitmaps"

if ! "$python" -c 'import cairo' 2>/dev/null; then
  echo "FAIL: $python cannot import cairo; install python3-cairo (tools/setup-debian.sh)" >&2
  exit 1
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$python" "$root/resources/generate_artwork.py" --out "$scratch"

status=0
if ! diff <(cd "$committed" && ls) <(cd "$scratch" && ls) >&2; then
  echo "FAIL: the generator's file list differs from $committed" >&2
  status=1
fi
for generated in "$scratch"/*.bmp; do
  name=$(basename "$generated")
  if [ -f "$committed/$name" ] && ! cmp -s "$generated" "$committed/$name"; then
    echo "FAIL: $name differs from what generate_artwork.py draws; regenerate and commit it" >&2
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "all $(ls "$scratch" | wc -l) bitmaps regenerate byte for byte"
exit "$status"
