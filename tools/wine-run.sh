#!/usr/bin/env bash
# Runs a Windows program under Wine in the build tree's own prefix.
# usage: wine-run.sh PREFIX_DIR program.exe [args...]
# The prefix is made once (the slow first start); a wineserver that lingers
# for a minute after its last client keeps later starts fast. Concurrent
# callers wait for the one that makes the prefix.
set -euo pipefail
# Wine takes only an absolute prefix; the README gives relative ones.
prefix=$(realpath -m -- "$1")
shift
export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer prompts in a fresh prefix.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
mkdir -p "$(dirname "$prefix")"
(
  flock 9
  # Nothing started here may inherit the lock: a server that outlives this
  # block would hold it for ever.
  if [ ! -f "$prefix/.ambrix-ready" ]; then
    mkdir -p "$prefix"
    wineboot -i >/dev/null 2>&1 9>&- || true
    touch "$prefix/.ambrix-ready"
  fi
  # Start the server and the prefix's background services here, detached from
  # our output: a service started by the program below would inherit its
  # stdout and keep a test runner waiting until the server exits.
  read -r dev ino < <(stat -c '%d %i' "$prefix")
  server=server-$(printf '%x' "$dev")-$(printf '%x' "$ino")
  if ! compgen -G "/tmp/.wine-$(id -u)/$server/socket" >/dev/null &&
     ! compgen -G "${TMPDIR:-/tmp}/wine-*/$server/socket" >/dev/null; then
    wineserver -p60 </dev/null >/dev/null 2>&1 9>&- || true
    wine cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
  fi
) 9>"$prefix.lock"
# Under load Wine now and then fails to start a program at all: it prints
# "Application could not be started ..." and "ShellExecuteEx failed:
# Internal error." on stdout and the program never ran, so it is started
# again. The program's own failures are never retried.
started=$(mktemp)
trap 'rm -f "$started"' EXIT
for attempt in 1 2 3; do
  set +e
  wine "$@" | tee "$started"
  status=${PIPESTATUS[0]}
  set -e
  if [ "$status" -ne 0 ] && [ "$attempt" -lt 3 ] &&
     head -n 2 "$started" | grep -q '^ShellExecuteEx failed: Internal error'; then
    sleep 1
    continue
  fi
  exit "$status"
done
