#!/bin/sh
# avx_object_symbols.sh NM OBJECT: the block chain's AVX object must define
# no external code but its two entry points. Any other function (an inline
# one the compiler kept out of line) would be one of two copies the linker
# may merge, and the AVX copy could then run on a processor without AVX.
# (Data is no such hazard: the x86-64 Windows compiler's address constants
# for the clip-stage functions, for one.)
set -eu
nm_tool=$1
object=$2
defined=$("$nm_tool" -g -C --defined-only "$object" | sed -n 's/^[0-9a-fA-F]* [TW] //p')
echo "$defined"
expected_mono='ambrix::block_chain::avx::runTriodeMono('
expected_stereo='ambrix::block_chain::avx::runTriodeStereo('
others=$(echo "$defined" | grep -v -F -e "$expected_mono" -e "$expected_stereo" || true)
if [ -n "$others" ]; then
    echo "the AVX object defines more than its entry points:" >&2
    echo "$others" >&2
    exit 1
fi
for name in "$expected_mono" "$expected_stereo"; do
    echo "$defined" | grep -q -F "$name" || { echo "missing: $name" >&2; exit 1; }
done
echo "only the two entry points"
