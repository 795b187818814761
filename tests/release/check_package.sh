#!/usr/bin/env bash
# tools/package.sh as a user's download meets it: packaged twice from the same
# tree the archives are byte-identical, they hold exactly the listed files,
# the checksums verify, and the unpacked plug-ins load and play (the DLLs
# under Wine, each with the scenario renderer of its own bitness).
# usage: check_package.sh SOURCE_DIR WORK_DIR NATIVE_RENDER WIN32_RENDER WIN64_RENDER
set -euo pipefail
source_dir=$1 work=$2 native_render=$3 win32_render=$4 win64_render=$5
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
bash "$source_dir/tools/package.sh" "$work/first" >/dev/null
bash "$source_dir/tools/package.sh" "$work/second" >/dev/null

version=$(sed -nE 's/^project\(Ambrix VERSION ([0-9.]+).*/\1/p' "$source_dir/CMakeLists.txt")
zip=Ambrix-$version-windows.zip tgz=Ambrix-$version-linux-x86_64.tar.gz sums=Ambrix-$version-SHA256SUMS
for f in "$zip" "$tgz" "$sums"; do
  [ -f "$work/first/$f" ] || fail "package.sh wrote no $f"
  cmp -s "$work/first/$f" "$work/second/$f" || fail "$f differs between two packagings of one tree"
done
[ "$(ls "$work/first" | wc -l)" -eq 3 ] || fail "dist holds more than the two archives and their checksums"
(cd "$work/first" && sha256sum -c --quiet "$sums") || fail "the checksums do not verify"

listed=$(unzip -Z1 "$work/first/$zip" | sort | tr '\n' ' ')
[ "$listed" = "INSTALL.txt x64/Ambrix.dll x86/Ambrix.dll " ] || fail "$zip holds: $listed"
listed=$(tar -tzf "$work/first/$tgz" | sort | tr '\n' ' ')
[ "$listed" = "Ambrix.so INSTALL.txt ambrix-render " ] || fail "$tgz holds: $listed"

mkdir -p "$work/windows" "$work/linux"
unzip -q "$work/first/$zip" -d "$work/windows"
tar -xzf "$work/first/$tgz" -C "$work/linux"
grep -q "Ambrix $version" "$work/linux/INSTALL.txt" || fail "the install guide does not name the version"

# The same scenario through all three unpacked plug-ins.
wine_run=$source_dir/tools/wine-run.sh
"$native_render" "$work/linux/Ambrix.so" "$work/linux.raw"
"$wine_run" "$(dirname "$win32_render")/../../wineprefix" "$win32_render" \
  "Z:$work/windows/x86/Ambrix.dll" "Z:$work/x86.raw"
"$wine_run" "$(dirname "$win64_render")/../../wineprefix" "$win64_render" \
  "Z:$work/windows/x64/Ambrix.dll" "Z:$work/x64.raw"
"$native_render" --compare "$work/linux.raw" "$work/x86.raw" 1e-6
"$native_render" --compare "$work/linux.raw" "$work/x64.raw" 1e-6

# The packaged renderer finds the plug-in beside itself and renders its built-in riff.
"$work/linux/ambrix-render" --version | grep -q "$version" || fail "ambrix-render --version does not say $version"
"$work/linux/ambrix-render" -o "$work/riff.wav" >/dev/null || fail "the packaged ambrix-render could not render"
[ -s "$work/riff.wav" ] || fail "the packaged ambrix-render wrote nothing"
echo "archives reproducible, complete and playable"
