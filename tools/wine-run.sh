#!/usr/bin/env bash
# Runs a Windows program under Wine in the build tree's own prefix.
# usage: wine-run.sh PREFIX_DIR program.exe [args...]
# The prefix is made once (the slow first start); a wineserver that lingers
# for a minute after its last client keeps later starts fast. Concurrent
# callers wait for the one that makes the prefix.
set -euo pipefail
prefix=$1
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
  wineserver -p60 >/dev/null 2>&1 9>&- || true
) 9>"$prefix.lock"
exec wine "$@"
