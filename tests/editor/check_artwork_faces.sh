#!/usr/bin/env bash
# The generator must refuse to draw when a face it needs is missing, naming
# the face and the packages, rather than draw with a stand-in face: here it
# runs with a fontconfig that offers the regular faces but not the condensed.
# Usage: check_artwork_faces.sh [source root]
set -euo pipefail

root="${1:-$(cd "$(dirname "$0")/../.." && pwd)}"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/fonts" "$scratch/out"
regular=$(fc-match -f '%{file}' 'DejaVu Sans:medium:roman')
bold=$(fc-match -f '%{file}' 'DejaVu Sans:bold:roman')
ln -s "$regular" "$bold" "$scratch/fonts/"
cat > "$scratch/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig><dir>$scratch/fonts</dir><cachedir>$scratch/cache</cachedir></fontconfig>
CONF

set +e
message=$(FONTCONFIG_FILE="$scratch/fonts.conf" /usr/bin/python3 \
  "$root/resources/generate_artwork.py" --out "$scratch/out" 2>&1)
status=$?
set -e
echo "$message"
if [ "$status" -eq 0 ]; then
  echo "FAIL: the generator drew the artwork without DejaVu Sans Condensed" >&2
  exit 1
fi
for wanted in "DejaVu Sans Condensed" "fonts-dejavu-extra"; do
  if ! grep -qF "$wanted" <<<"$message"; then
    echo "FAIL: the generator's message does not name $wanted" >&2
    exit 1
  fi
done
if [ -n "$(ls "$scratch/out")" ]; then
  echo "FAIL: the generator wrote bitmaps before refusing" >&2
  exit 1
fi
echo "the generator refuses a missing face and names it"
