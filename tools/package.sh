#!/usr/bin/env bash
# Builds the release from a clean tree and writes into dist/ (or the folder
# given as the first argument):
#   Ambrix-<version>-windows.zip          x64/Ambrix.dll, x86/Ambrix.dll, INSTALL.txt
#   Ambrix-<version>-linux-x86_64.tar.gz  Ambrix.so, ambrix-render, INSTALL.txt
#   Ambrix-<version>-SHA256SUMS           checksums of both
# The same tree packaged twice gives the same bytes: the DLLs carry no link
# time, and the archives fixed timestamps, owners and file order.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${1:-dist}
mkdir -p "$out"
out=$(cd "$out" && pwd)

bash tools/setup-debian.sh

version=$(sed -nE 's/^project\(Ambrix VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "package.sh: no project version in CMakeLists.txt" >&2; exit 1; }
name=Ambrix-$version

# Fresh trees of their own, so that nothing of a developer's build leaks in.
builds=$root/build/package
rm -rf "$builds"
jobs=$(nproc)
build() {  # preset directory, toolchain (or ""), targets...
  local dir=$builds/$1 toolchain=$2
  shift 2
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    ${toolchain:+-DCMAKE_TOOLCHAIN_FILE=$root/cmake/$toolchain} >/dev/null
  cmake --build "$dir" -j "$jobs" --target "$@"
}
build native "" ambrix_vst_so ambrix-render
build win32 mingw-i686.cmake ambrix_dll
build win64 mingw-x86_64.cmake ambrix_dll

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
sed "s/@VERSION@/$version/g" docs/INSTALL.txt.in > "$stage/INSTALL.txt"

mkdir -p "$stage/windows/x86" "$stage/windows/x64" "$stage/linux"
cp "$builds/win32/shell/Ambrix.dll" "$stage/windows/x86/"
cp "$builds/win64/shell/Ambrix.dll" "$stage/windows/x64/"
cp "$stage/INSTALL.txt" "$stage/windows/"
cp "$builds/native/shell/Ambrix.so" "$builds/native/host/render/ambrix-render" "$stage/linux/"
cp "$stage/INSTALL.txt" "$stage/linux/"

# One fixed time on every file and folder: the archives must not depend on
# when the tree was checked out or built.
stamp=202601010000
find "$stage/windows" "$stage/linux" -exec touch -h -t "$stamp" {} +

rm -f "$out/$name-windows.zip" "$out/$name-linux-x86_64.tar.gz" "$out/$name-SHA256SUMS"
(cd "$stage/windows" &&
  TZ=UTC zip -X -q -D "$out/$name-windows.zip" INSTALL.txt x64/Ambrix.dll x86/Ambrix.dll)
(cd "$stage/linux" &&
  tar --sort=name --mtime="2026-01-01 00:00Z" --owner=0 --group=0 --numeric-owner \
      --format=gnu -cf - INSTALL.txt Ambrix.so ambrix-render | gzip -9 -n > "$out/$name-linux-x86_64.tar.gz")
(cd "$out" && sha256sum "$name-windows.zip" "$name-linux-x86_64.tar.gz" > "$name-SHA256SUMS")
cat "$out/$name-SHA256SUMS"
