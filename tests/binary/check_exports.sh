#!/usr/bin/env bash
# Checks what a built plug-in shows the outside world.
# usage: check_exports.sh dll   OBJDUMP Ambrix.dll   (32-bit)
#        check_exports.sh dll64 OBJDUMP Ambrix.dll   (64-bit)
#        check_exports.sh so    NM      Ambrix.so
# A Windows host must find VSTPluginMain and main, and the DLL may import only
# from DLLs that every Windows installation has. The Linux library exports
# the entry point and nothing else of ours.
set -euo pipefail
kind=$1 tool=$2 file=$3
fail() { echo "FAIL: $*" >&2; exit 1; }

case $kind in
  dll | dll64)
    dump=$("$tool" -p "$file")
    if [ "$kind" = dll ]; then format=pei-i386 magic=010b; else format=pei-x86-64 magic=020b; fi
    "$tool" -f "$file" | grep -q "file format $format" || fail "$file is not a $format image"
    grep -Eq "^Magic\s+$magic" <<<"$dump" || fail "$file has not the optional header of a $format image"
    grep -Eq "^Time/Date\s+Thu Jan  1 00:00:00 1970" <<<"$dump" || fail "$file carries a link time stamp"
    for name in VSTPluginMain main; do
      grep -Eq "^\s*\[ *[0-9]+\] $name\$" <<<"$dump" || fail "$file does not export $name"
    done
    allowed='^(KERNEL32|USER32|GDI32|MSIMG32|MSVCRT|ADVAPI32)\.DLL$'
    imports=$(sed -n 's/^\s*DLL Name: //p' <<<"$dump")
    [ -n "$imports" ] || fail "no import table found in $file"
    while read -r dll; do
      upper=$(tr '[:lower:]' '[:upper:]' <<<"$dll")
      [[ $upper =~ $allowed ]] || fail "$file imports $dll, which is not a Windows system DLL"
    done <<<"$imports"
    echo "exports VSTPluginMain and main; imports: $(tr '\n' ' ' <<<"$imports")"
    ;;
  so)
    exported=$("$tool" -D --defined-only "$file" | awk '$2 ~ /^[TDBRVW]$/ {print $3}')
    grep -qx VSTPluginMain <<<"$exported" || fail "$file does not export VSTPluginMain"
    others=$(grep -vx -e VSTPluginMain -e _init -e _fini <<<"$exported" || true)
    [ -z "$others" ] || fail "$file exports more than its entry point: $others"
    echo "exports VSTPluginMain only"
    ;;
  *) fail "unknown kind $kind" ;;
esac
