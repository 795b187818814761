#!/usr/bin/env bash
# The host-call fuzzer: builds it with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in its own tree, replays every committed
# regression input, then fuzzes from the seed corpus. Fails on any crash,
# sanitizer report, time-out or broken output promise; what broke is in the
# log and the input that did it in build/fuzz/artifacts/.
#
# usage: tests/fuzz/run_fuzz.sh                 the CI run: a fixed number of
#                                               runs with a fixed seed, about a
#                                               minute on one core
#        tests/fuzz/run_fuzz.sh --long [SECONDS] a longer run on every core
#                                               (default an hour), keeping its
#                                               corpus in build/fuzz/corpus
#        tests/fuzz/run_fuzz.sh -- ARGS...      the CI run with more libFuzzer
#                                               options (e.g. -runs=100000)
# Needs clang and its runtime libraries (Debian: clang libclang-rt-14-dev).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=${AMBRIX_FUZZ_BUILD:-$root/build/fuzz}
# About a minute on one core at the fixed seed (some 35 runs a second).
ci_runs=2000

mode=ci
long_seconds=3600
extra=()
case "${1:-}" in
  --long) mode=long; long_seconds=${2:-3600} ;;
  --) shift; extra=("$@") ;;
  "") ;;
  *) echo "usage: $0 [--long [SECONDS] | -- LIBFUZZER-ARGS...]" >&2; exit 2 ;;
esac

cmake -S tests/fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build"
fuzzer=$build/host-call-fuzzer

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
for symbolizer in llvm-symbolizer llvm-symbolizer-14; do
  if command -v "$symbolizer" >/dev/null; then
    export ASAN_SYMBOLIZER_PATH=${ASAN_SYMBOLIZER_PATH:-$(command -v "$symbolizer")}
    break
  fi
done
mkdir -p "$build/artifacts"
common=(-max_len=2048 -timeout=30 -rss_limit_mb=2048 -artifact_prefix="$build/artifacts/")

# Every input that once broke the plug-in, run once each.
shopt -s nullglob
regressions=(tests/fuzz/regressions/*)
if [ ${#regressions[@]} -gt 0 ]; then
  echo "run_fuzz: replaying ${#regressions[@]} regression inputs"
  "$fuzzer" "${common[@]}" "${regressions[@]}"
fi

if [ "$mode" = long ]; then
  mkdir -p "$build/corpus"
  echo "run_fuzz: fuzzing for ${long_seconds} s on $(nproc) cores"
  exec "$fuzzer" "${common[@]}" -fork="$(nproc)" -max_total_time="$long_seconds" \
    -print_final_stats=1 "$build/corpus" tests/fuzz/corpus
fi

# The CI run starts from the committed seeds alone, in a fresh directory
# (libFuzzer adds what it finds to the first one).
work=$build/corpus-ci
rm -rf "$work"
mkdir -p "$work"
echo "run_fuzz: $ci_runs runs from the seed corpus ${extra[*]:+(then ${extra[*]})}"
"$fuzzer" "${common[@]}" -runs="$ci_runs" -seed=1 -print_final_stats=1 "${extra[@]}" \
  "$work" tests/fuzz/corpus
echo "run_fuzz: no crash, no sanitizer report, no broken promise"
