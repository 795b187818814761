#!/usr/bin/env bash
# Opens a Linux VST 2.4 plug-in's own editor in Ardour 7 (Debian 12's
# `ardour` package) on a virtual X display, as a user would, and keeps
# screenshots and Ardour's log of it:
#
#   tools/try-ardour.sh PLUGIN.so OUTDIR
#
# Steps: the plug-in is copied into a folder of its own that Ardour's Linux
# VST path names, indexed with Ardour's own scanner, and put on a track of a
# new session made headless by ardour7-lua (tools/try-ardour.lua) on the
# "None (Dummy)" backend. Then, under Xvfb with openbox as the window manager,
# Ardour opens that session, the Mixer is shown, the plug-in's slot in the
# strip is double-clicked, and the screen is captured with the plug-in window
# up; the window is closed through the window manager (as its title bar's
# close button does), opened again the same way, captured again, and Ardour is
# quit with Ctrl+Q while the plug-in window is still open.
#
# OUTDIR gets: 01-mixer.png, 02-editor.png, 03-closed.png, 04-reopened.png
# (and 05-quit-dialog.png if Ardour asked anything on quitting), ardour.log
# (Ardour's standard output and error, the plug-in's included), scan.log,
# session.log, windows-*.txt (the X window tree while the editor is up, to
# see whether the plug-in's window sits inside Ardour's), and summary.txt.
# Everything Ardour writes (its configuration, cache and the session) stays in
# OUTDIR/work; the user's own Ardour settings are not touched. A second run
# into the same OUTDIR replaces what the first left there.
#
# Needs: ardour xvfb xdotool openbox wmctrl x11-utils imagemagick python3-cairo
# (Debian 12). Neither the test suite nor CI runs it.
#
# Environment: TRY_SCREEN (default 1920x1200), TRY_WAIT (seconds to let the
# editor draw before a capture, default 5), TRY_CLOSE (what closing the
# plug-in window does: "destroy", the default, has Ardour close the plug-in's
# editor and open it again on the next double-click; "hide" is Ardour's own
# default, which only hides the window and keeps the editor open), TRY_INPUT
# (what the track hears, a device of Ardour's dummy backend: "Sine Wave", the
# default, "Silence", "Pink Noise", "Sine Sweep", ...; the track monitors its
# input, so the signal goes through the plug-in with the transport stopped).
set -euo pipefail

usage() { echo "usage: $0 PLUGIN.so OUTDIR" >&2; exit 2; }

here=$(cd "$(dirname "$0")" && pwd)

if [ "${1:-}" != "--inside" ]; then
  [ $# -eq 2 ] || usage
  [ -f "$1" ] || { echo "$0: no such plug-in: $1" >&2; exit 2; }
  for tool in ardour ardour7-lua xvfb-run xdotool openbox wmctrl xwininfo /usr/bin/import /usr/bin/python3; do
    command -v "$tool" >/dev/null || { echo "$0: $tool is missing (see the header)" >&2; exit 2; }
  done
  plugin_src=$(realpath "$1")
  mkdir -p "$2"
  out=$(cd "$2" && pwd)
  work=$out/work
  rm -rf "$work"
  rm -f "$out"/*.png "$out"/*.log "$out"/windows-*.txt "$out"/summary.txt
  mkdir -p "$work/home/.config/ardour7" "$work/home/.cache" "$work/home/.local/share" "$work/vst"

  # A folder with nothing but this plug-in, so that Ardour finds no other.
  plugin=$work/vst/$(basename "$plugin_src")
  cp "$plugin_src" "$plugin"
  # Ardour takes an index entry whose file is not newer than the plug-in for
  # stale (to the second), and one written in the same second as the copy
  # would be: the copy is dated back.
  touch -d "@$(($(date +%s) - 120))" "$plugin"

  export HOME=$work/home
  export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_DATA_HOME=$HOME/.local/share
  export LXVST_PATH=$work/vst VST_PATH=$work/vst

  # Ardour's settings: the dummy backend shown and started without asking
  # (the engine state is what its Audio/MIDI Setup window stores after one
  # start with "None (Dummy)"), the plug-in folder as the Linux VST path, no
  # plug-in discovery of its own at start (the scanner below indexes ours).
  cat > "$XDG_CONFIG_HOME/ardour7/config" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
    <Option name="discover-plugins-on-start" value="0"/>
    <Option name="plugin-path-lxvst" value="$work/vst"/>
    <Option name="plugin-path-vst" value="$work/vst"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="${TRY_INPUT:-Sine Wave}" input-device="" output-device="" sample-rate="48000" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="1 in, 1 out, Silence" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
EOF
  # What closing a plug-in window does: Ardour's default only hides it (the
  # plug-in's editor stays open behind it); "destroy" has Ardour close the
  # editor and open it anew next time.
  case ${TRY_CLOSE:-destroy} in
    hide) gui_behavior=PluginGUIHide ;;
    destroy) gui_behavior=PluginGUIDestroyAny ;;
    *) echo "$0: TRY_CLOSE must be hide or destroy" >&2; exit 2 ;;
  esac
  cat > "$XDG_CONFIG_HOME/ardour7/ui_config" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <UI>
    <Option name="plugin-gui-behavior" value="$gui_behavior"/>
  </UI>
</Ardour>
EOF
  # Ardour's first-run wizard is skipped when this marker exists.
  touch "$XDG_CONFIG_HOME/ardour7/.a7"

  echo "== indexing $plugin"
  scan_rc=0
  LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 /usr/lib/ardour7/ardour-vst-scanner -v -f "$plugin" \
    > "$out/scan.log" 2>&1 || scan_rc=$?
  grep -E 'Found Plugin|VST2Info|ERROR|rror' "$out/scan.log" | sed 's/^/   /' || true
  if [ "$scan_rc" -ne 0 ]; then
    echo "$0: Ardour's VST scanner failed (exit $scan_rc), see $out/scan.log" >&2
    exit 1
  fi

  echo "== making the session"
  session_rc=0
  TRY_INPUT=${TRY_INPUT:-Sine Wave} TRY_PLUGIN=$plugin TRY_SESSION_DIR=$work/session TRY_SESSION_NAME=try \
    timeout 180 ardour7-lua "$here/try-ardour.lua" > "$out/session.log" 2>&1 || session_rc=$?
  grep -E '^(LXVST|PLUGIN-NAME|SESSION|ERROR)' "$out/session.log" | sed 's/^/   /' || true
  if [ "$session_rc" -ne 0 ] || [ ! -f "$work/session/try.ardour" ]; then
    echo "$0: could not make the session (exit $session_rc), see $out/session.log" >&2
    exit 1
  fi
  plugin_name=$(sed -n 's/^PLUGIN-NAME: //p' "$out/session.log" | head -1)

  screen=${TRY_SCREEN:-1920x1200}
  echo "== running Ardour on a ${screen} virtual display"
  inside_rc=0
  xvfb-run -a -s "-screen 0 ${screen}x24 -nolisten tcp" \
    "$0" --inside "$out" "$work/session/try.ardour" "$plugin_name" || inside_rc=$?
  exit "$inside_rc"
fi

# ---------------------------------------------------------------------------
# On the virtual display.
out=$2
session_file=$3
plugin_name=$4
settle=${TRY_WAIT:-5}
summary=$out/summary.txt
: > "$summary"
note() { echo "$*" | tee -a "$summary"; }

shoot() {
  /usr/bin/import -window root "$out/$1"
  note "screenshot: $out/$1"
}

# The window whose title matches $1 (an extended regular expression), by
# wmctrl's list of managed windows; empty when there is none.
window_titled() { wmctrl -l | awk -v re="$1" '{ t=""; for (i = 4; i <= NF; i++) t = t (i > 4 ? " " : "") $i; if (t ~ re) { print $1; exit } }'; }

wait_window() {  # regex, seconds -> prints the window id
  local i id
  for ((i = 0; i < $2 * 2; i++)); do
    id=$(window_titled "$1")
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    ardour_alive || return 1
    sleep 0.5
  done
  return 1
}

wait_no_window() {  # regex, seconds
  local i
  for ((i = 0; i < $2 * 2; i++)); do
    [ -z "$(window_titled "$1")" ] && return 0
    sleep 0.5
  done
  return 1
}

ardour_pid=
ardour_alive() { [ -n "$ardour_pid" ] && kill -0 "$ardour_pid" 2>/dev/null; }

wm_pid=
cleanup() {
  if ardour_alive; then kill "$ardour_pid" 2>/dev/null || true; sleep 2; kill -9 "$ardour_pid" 2>/dev/null || true; fi
  if [ -n "$wm_pid" ]; then kill "$wm_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

# The centre of the plug-in's slot in the mixer strip: the topmost block of
# the colour Ardour's dark theme gives a pre-fader plug-in, at least 40
# pixels wide and 8 high. Prints "X Y", or nothing.
find_slot() {
  /usr/bin/python3 - "$1" <<'PY'
import sys
import cairo

surface = cairo.ImageSurface.create_from_png(sys.argv[1])
width, height, stride = surface.get_width(), surface.get_height(), surface.get_stride()
data = surface.get_data()

def reddish(x, y):
    # cairo's RGB24/ARGB32 is a native-endian word: bytes B, G, R, A.
    b, g, r = data[y * stride + 4 * x], data[y * stride + 4 * x + 1], data[y * stride + 4 * x + 2]
    return 85 <= r <= 140 and 35 <= g <= 75 and 35 <= b <= 75 and r - g >= 35

rows = []  # (y, median x) of the rows with at least 40 such pixels
for y in range(height):
    xs = [x for x in range(width) if reddish(x, y)]
    if len(xs) >= 40:
        rows.append((y, xs[len(xs) // 2]))
# The first band of at least 8 consecutive such rows (the slot's label cuts
# into its colour, so rows are counted, not runs).
band = []
for row in rows:
    if band and row[0] != band[-1][0] + 1:
        if len(band) >= 8:
            break
        band = []
    band.append(row)
if len(band) >= 8:
    xs = sorted(x for _, x in band)
    print(xs[len(xs) // 2], (band[0][0] + band[-1][0]) // 2)
PY
}

plugin_window_re=": .*\\[(LXVST|VST)\\]$"
slot=
open_editor() {  # screenshot name -> 0 when the plug-in's window came up
  # The slot is looked for once, with the pointer out of the way (a hovered
  # slot is drawn lighter); the strip does not move afterwards.
  if [ -z "$slot" ]; then
    xdotool mousemove 1 1
    sleep 1
    /usr/bin/import -window root "$out/.slot.png"
    slot=$(find_slot "$out/.slot.png")
    rm -f "$out/.slot.png"
    if [ -z "$slot" ]; then
      note "could not find the plug-in's slot in the mixer strip"
      return 1
    fi
  fi
  note "double-clicking the plug-in's slot at $slot"
  # shellcheck disable=SC2086
  xdotool mousemove $slot click --repeat 2 --delay 120 1
  local id
  if ! id=$(wait_window "$plugin_window_re" 30); then
    note "no plug-in window came up within 30 s"
    xdotool mousemove 1 1
    shoot "$1-missing.png"
    return 1
  fi
  note "plug-in window up: $(wmctrl -l -G | grep "^$id" | cut -c1-200)"
  # Out of the way, so that no tooltip or hover covers the picture.
  xdotool mousemove 1 1
  sleep "$settle"
  xwininfo -root -tree > "$out/windows-$1.txt" 2>&1 || true
  # Ardour's window and what sits in it (the plug-in's own X11 window, when
  # it has one, is a child of it).
  xwininfo -id "$id" -tree 2>/dev/null | sed -n '1,40p' | sed 's/^/   /' | tee -a "$summary"
  # A window in there with a class of its own is the plug-in's editor; with
  # none, Ardour fell back to its generic controls.
  local own
  own=$(xwininfo -id "$id" -tree 2>/dev/null | sed -n '2,$p' | grep -E '\("' | grep -v -i '"ardour' || true)
  if [ -n "$own" ]; then
    note "the plug-in's own window is inside Ardour's:$(echo "$own" | head -1 | sed 's/^ */ /')"
  else
    note "no window of the plug-in's own inside Ardour's (generic controls?)"
  fi
  shoot "$1.png"
}

cd "$(dirname "$session_file")"
openbox > "$out/openbox.log" 2>&1 &
wm_pid=$!
sleep 1

note "Ardour: $(ardour --version 2>&1 | grep -m1 -E '^Ardour[0-9]' || true)"
note "plug-in: $plugin_name"
note "closing a plug-in window: ${TRY_CLOSE:-destroy}; track input: ${TRY_INPUT:-Sine Wave}"
ardour --no-announcements --no-splash "$session_file" > "$out/ardour.log" 2>&1 &
ardour_pid=$!

# Up to two minutes for the session window; a message box before it (such as
# "Engine I/O device has changed") is captured and answered with its default.
main=
for ((i = 0; i < 240; i++)); do
  main=$(window_titled " - Ardour$") && [ -n "$main" ] && break
  ardour_alive || break
  other=$(wmctrl -l | awk '{ print $1 }' | head -1)
  if [ -n "$other" ] && [ $((i % 20)) -eq 19 ]; then
    shoot "00-startup-dialog-$i.png"
    xdotool windowactivate --sync "$other" key Return 2>/dev/null || true
  fi
  sleep 0.5
done
if [ -z "$main" ]; then
  shoot "00-no-session-window.png"
  note "FAIL: no session window (Ardour $(ardour_alive && echo running || echo exited))"
  exit 1
fi
sleep 3
note "session window: $(wmctrl -l -G | grep "^$main" | cut -c1-200)"

# The Mixer (Alt+M), with the pointer over the session window so that it
# has the keyboard.
xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool mousemove --window "$main" 400 300
xdotool key --clearmodifiers alt+m
xdotool mousemove 1 1
sleep 3
shoot "01-mixer.png"

result=0
if open_editor "02-editor"; then
  plugin_win=$(window_titled "$plugin_window_re")
  note "closing the plug-in window through the window manager"
  wmctrl -i -c "$plugin_win"
  if wait_no_window "$plugin_window_re" 15; then
    note "plug-in window closed"
  else
    note "plug-in window still there 15 s after closing it"
    result=1
  fi
  xdotool mousemove 1 1
  sleep 2
  shoot "03-closed.png"
  if ardour_alive; then
    if ! open_editor "04-reopened"; then result=1; fi
  else
    note "FAIL: Ardour died after the plug-in window was closed"
    result=1
  fi
else
  result=1
fi

if ardour_alive; then
  note "quitting Ardour (Ctrl+Q) with the plug-in window open"
  xdotool windowactivate --sync "$main" 2>/dev/null || true
  xdotool mousemove --window "$main" 400 300
  xdotool key --clearmodifiers ctrl+q
  asked=
  for ((i = 0; i < 60; i++)); do
    ardour_alive || break
    # A modified session makes Ardour ask first; its default answer is
    # "Save and quit" (which has the plug-in's state saved too).
    dialog=$(window_titled "^Unsaved Session$")
    if [ -n "$dialog" ] && [ -z "$asked" ]; then
      asked=1
      sleep 1
      shoot "05-quit-dialog.png"
      note "Ardour asks about the unsaved session: answering \"Save and quit\""
      xdotool windowactivate --sync "$dialog" key --clearmodifiers Return 2>/dev/null || true
    fi
    sleep 0.5
  done
  if ardour_alive; then
    note "FAIL: Ardour still running 30 s after Ctrl+Q"
    result=1
  else
    wait "$ardour_pid" && rc=0 || rc=$?
    ardour_pid=
    note "Ardour exited with status $rc"
    [ "$rc" -eq 0 ] || result=1
  fi
else
  wait "$ardour_pid" && rc=0 || rc=$?
  ardour_pid=
  note "FAIL: Ardour was gone before quitting (status $rc)"
  result=1
fi

note "Ardour's log: $out/ardour.log ($(wc -l < "$out/ardour.log") lines); lines that look like trouble:"
grep -n -iE 'error|fail|crash|assert|segfault|abort|warning|critical|cannot|could not' "$out/ardour.log" \
  | grep -v -E 'limit for maximum amount of locked memory|snd_seq_hw_open|recently-used.xbel' \
  | head -40 | sed 's/^/   /' | tee -a "$summary" || true
note "result: $([ "$result" -eq 0 ] && echo PASS || echo FAIL)"
exit "$result"
