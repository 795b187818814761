#!/usr/bin/env bash
# The README's main-job command, run as a user runs it (on the build tree
# under test): one WAV file per factory program, and the table the README
# describes: the riff's rate, length, input peak and RMS and the latency once
# above it, then a row per program with its name, output peak and RMS,
# clipped samples and realtime factor.
set -euo pipefail
root=$1 out=$2 build=$3
rm -rf "$out"
log=$(AMBRIX_BUILD_DIR="$build" "$root/tools/render-demo.sh" "$out")
fail() {
  printf '%s\n%s\n' "$1" "$log" >&2
  exit 1
}

count=$(find "$out" -maxdepth 1 -name '*.wav' | wc -l)
[ "$count" -eq 16 ] || fail "expected 16 rendered programs, found $count"
for name in 00-Default.wav 01-California-Lead.wav 10-Bluesbreaker.wav; do
  [ -s "$out/$name" ] || fail "missing $out/$name"
done

db='(-inf|-?[0-9]+\.[0-9]) dBFS'
above=$(grep -cE "^built-in riff: 48000 Hz, 8\.000 s, input peak -12\.0 dBFS, RMS $db, latency 0 samples$" <<<"$log" || true)
[ "$above" -eq 1 ] || fail "expected the riff's rate, length, input peak and RMS and latency once above the table"
rows=$(grep -cE "^ +[0-9]+  [A-Za-z].* +$db +$db  (none|[0-9]+ kept) +[0-9]+\.[0-9]x realtime$" <<<"$log" || true)
[ "$rows" -eq 16 ] || fail "expected 16 rows of name, output peak and RMS, clipped samples and realtime factor, found $rows"
for program in Default 'California Lead' Bluesbreaker; do
  grep -qE "^ +[0-9]+  $program +-" <<<"$log" || fail "no row names the program '$program'"
done
echo "16 programs rendered into $out"
