#!/usr/bin/env bash
# The README's main-job command, run as a user runs it: one WAV file and one
# summary per factory program.
set -euo pipefail
root=$1 out=$2
rm -rf "$out"
log=$("$root/tools/render-demo.sh" "$out")
count=$(find "$out" -maxdepth 1 -name '*.wav' | wc -l)
[ "$count" -eq 16 ] || { echo "expected 16 rendered programs, found $count" >&2; exit 1; }
for name in 00-Default.wav 01-California-Lead.wav 10-Bluesbreaker.wav; do
  [ -s "$out/$name" ] || { echo "missing $out/$name" >&2; exit 1; }
done
summaries=$(grep -c 'realtime' <<<"$log")
[ "$summaries" -eq 16 ] || { echo "expected 16 summaries, found $summaries" >&2; exit 1; }
echo "16 programs rendered into $out"
