#!/usr/bin/env bash
# The whole test suite from a fresh Debian 12 machine: installs what is
# missing, builds both presets (Linux native and 32-bit Windows), and runs
# every test with one CTest: native unit and plug-in tests, the Linux .so
# through our host, and Ambrix.dll through our host under Wine (its editor
# driven with real pointer input on a virtual X display).
# Safe to re-run; ends with the line "N passed, N failed".
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup-debian.sh

jobs=$(nproc)
cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs"
cmake --preset win32 >/dev/null
# Wine's first start (making the prefix) is paid here, once, outside any test
# timeout: the Windows build lists its tests by running them under Wine.
tools/wine-run.sh "$PWD/build/win32/wineprefix" cmd /c exit
cmake --build --preset win32 -j "$jobs"

# One CTest over both build trees, so the run has a single summary.
cat > build/CTestTestfile.cmake <<'CTEST'
subdirs("native" "win32")
CTEST

# The editor tests open windows, so the Wine programs run on a virtual X
# display with 24-bit colour (the editor needs 32 bits per pixel). Wine's
# desktop process belongs to the server it was started with and keeps the
# display it found, none while building: the prefix's server is stopped first
# so that the tests start one on this display, and again afterwards.
export WINEDEBUG=-all
stop_wine() { WINEPREFIX="$PWD/build/win32/wineprefix" wineserver -k >/dev/null 2>&1 || true; }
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
