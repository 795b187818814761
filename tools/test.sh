#!/usr/bin/env bash
# The whole test suite from a fresh Debian 12 machine: installs what is
# missing, builds the presets (Linux native, the same under the address,
# undefined-behaviour and thread sanitizers, 32-bit and 64-bit Windows), and
# runs every test with one CTest: native unit and plug-in tests, the Linux .so
# through our host, and both Ambrix.dll through our host under Wine (their
# editors driven with real pointer input on a virtual X display).
# Safe to re-run; ends with the line "N passed, N failed".
set -euo pipefail
cd "$(dirname "$0")/.."
# A fresh machine may have no locale at all; Wine maps non-ASCII file names
# through it, and C.UTF-8 is on every Debian.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset LANGUAGE

bash tools/setup-debian.sh

jobs=$(nproc)
cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs"
# The sanitized native trees: address and undefined-behaviour over the native
# suites, the thread sanitizer over the thread stress tests only.
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs" --target shell-tests
# Wine's first start (making the prefix) is paid here, once per Windows tree,
# outside any test timeout: the Windows builds list their tests by running
# them under Wine.
for preset in win32 win64; do
  cmake --preset "$preset" >/dev/null
  tools/wine-run.sh "$PWD/build/$preset/wineprefix" cmd /c exit
  cmake --build --preset "$preset" -j "$jobs"
done

# One CTest over all build trees, so the run has a single summary.
cat > build/CTestTestfile.cmake <<'CTEST'
subdirs("native" "asan" "tsan" "win32" "win64")
CTEST

# The editor tests open windows, so the Wine programs run on a virtual X
# display with 24-bit colour (the editor needs 32 bits per pixel). Wine's
# desktop process belongs to the server it was started with and keeps the
# display it found, none while building: the prefix's server is stopped first
# so that the tests start one on this display, and again afterwards.
export WINEDEBUG=-all
stop_wine() {
  for preset in win32 win64; do
    WINEPREFIX="$PWD/build/$preset/wineprefix" wineserver -k >/dev/null 2>&1 || true
  done
}
stop_wine
set +e
xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --test-dir build -j "$jobs" --output-on-failure --timeout 600 2>&1 | tee build/ctest.log
status=${PIPESTATUS[0]}
set -e
stop_wine

summary=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' build/ctest.log | tail -1 || true)
if [ -n "$summary" ]; then
  failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$summary")
  total=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$summary")
  echo "$((total - failed)) passed, $failed failed"
else
  echo "0 passed, 1 failed"
  status=1
fi
exit "$status"
