#!/usr/bin/env bash
# The desktop shell on a virtual display with a window manager (openbox) and a tray host (trayer),
# in a network namespace of its own: the tray icon appears, closing the window keeps the process
# behind the tray, a tray click brings the window back, Ctrl+Q exits, the tray menu's Quit exits
# with the exit announcement, and the stored window bounds stay the same from start to start.
set -euo pipefail
app="$1"
if [ "${2:-}" != inner ]; then
  exec unshare -n -m "$0" "$app" inner
fi
ip link set lo up
# X sockets of its own: other tests' servers in other namespaces also take display :0, and the
# socket files in /tmp/.X11-unix are shared with them.
mkdir -p /tmp/.X11-unix
mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix
for tool in Xvfb openbox trayer xdotool wmctrl python3; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps)"; exit 1; }
done

work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  for f in "$work"/*.log; do [ -f "$f" ] && { echo "--- $f"; tail -n 30 "$f"; }; done
  exit 1
}

# Poll a condition (a shell command) up to N seconds: each wait ends early when its condition holds,
# and the bound only ends a stuck run (a busy machine may be many times slower than an idle one).
wait_for() {
  local tenths=$(( $1 * 10 )); shift
  for _ in $(seq 1 "$tenths"); do
    if eval "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

echo "step: the display, window manager and tray host"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_for 100 '[ -s "$work/display" ]' || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$work/display")"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_for 100 'wmctrl -m >/dev/null 2>&1' || fail "openbox did not start"
trayer --edge top --align left --widthtype request --height 24 --SetDockType true >"$work/trayer.log" 2>&1 &
pids+=($!)
wait_for 100 'xdotool search --class trayer >/dev/null 2>&1' || fail "trayer did not start"

export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" HOME="$work/home"
mkdir -p -m 700 "$XDG_RUNTIME_DIR" "$HOME"
export QT_QPA_PLATFORM=xcb
prefs="$XDG_DATA_HOME/Loomtide/Loomtide/preferences.json"
# The welcome pages were completed before: the app starts on its home page.
mkdir -p "$(dirname "$prefs")"
echo '{"version": 3, "welcome_completed": true}' >"$prefs"

app_pid=""
start_app() {  # name, arguments...
  local name="$1"; shift
  "$app" "$@" >"$work/$name.log" 2>&1 &
  app_pid=$!
  pids+=("$app_pid")
  wait_for 200 'grep -q "Server started" "$work/$name.log"' || fail "$name: the app did not start"
}
# The main window: the one client of the window manager that belongs to the app.
main_window() { wmctrl -lp | awk -v p="$app_pid" '$3 == p { print $1; exit }'; }
window_shown() { [ -n "$(main_window)" ] && xdotool search --onlyvisible --pid "$app_pid" >/dev/null 2>&1; }
visible_windows() { xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | wc -l; }
# The tray icon: the app's window docked inside trayer.
tray_icon() {
  local w geometry WIDTH HEIGHT Y
  for w in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null); do
    geometry="$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)" || continue
    WIDTH=999 HEIGHT=999 Y=999
    eval "$(printf '%s\n' "$geometry" | grep -E '^(WIDTH|HEIGHT|Y)=[0-9]+$')"
    # Docked icons are small and sit inside the tray's strip at the top of the screen.
    if [ "$WIDTH" -le 64 ] && [ "$HEIGHT" -le 64 ] && [ "$Y" -lt 30 ]; then echo "$w"; return 0; fi
  done
  return 0
}
click_tray() {  # button
  local icon X Y WIDTH HEIGHT
  icon="$(tray_icon)"
  [ -n "$icon" ] || fail "no tray icon to click"
  eval "$(xdotool getwindowgeometry --shell "$icon" | grep -E '^(X|Y|WIDTH|HEIGHT)=[0-9]+$')"
  xdotool mousemove "$((X + WIDTH / 2))" "$((Y + HEIGHT / 2))" click "$1"
}
# Ctrl+Q typed into the main window, made the active one first.
press_ctrl_q() {
  local w
  w="$(main_window)"
  xdotool windowactivate --sync "$w" >/dev/null 2>&1 || true
  wait_for 30 '[ "$(xdotool getactivewindow 2>/dev/null)" = "$((w))" ]' || true
  xdotool key --clearmodifiers ctrl+q
}
ended_with() {  # expected code
  local code=0
  wait_for 50 '! kill -0 "$app_pid" 2>/dev/null' || fail "the app did not end"
  wait "$app_pid" || code=$?
  [ "$code" = "$1" ] || fail "the app ended with $code, expected $1"
}
stored_bounds() {
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1])).get("window_dimensions", ""))' "$prefs" 2>/dev/null || true
}
# Waits until the stored bounds have not changed for a second (the shell stores 300 ms after a change).
settled_bounds() {
  local last="" now="" same=0
  for _ in $(seq 1 60); do
    now="$(stored_bounds)"
    if [ -n "$now" ] && [ "$now" = "$last" ]; then same=$((same + 1)); else same=0; fi
    [ "$same" -ge 4 ] && { echo "$now"; return 0; }
    last="$now"
    sleep 0.25
  done
  echo "$now"
}

# First start: window and tray icon.
echo "step: first start"
start_app first
wait_for 100 window_shown || fail "first: no window"
wait_for 100 '[ -n "$(tray_icon)" ]' || fail "first: no tray icon"
bounds1="$(settled_bounds)"
[ -n "$bounds1" ] || fail "first: no window bounds stored"
echo "stored bounds: $bounds1"

echo "step: closing the window"
# Closing the window with close-to-tray on (the default) keeps the process and the tray icon.
wmctrl -i -c "$(main_window)"
wait_for 50 '! window_shown' || fail "closing did not hide the window"
sleep 0.5
kill -0 "$app_pid" || fail "closing the window ended the app"
[ -n "$(tray_icon)" ] || fail "the tray icon went with the window"

# A click on the tray icon brings the window back.
click_tray 1
wait_for 50 window_shown || fail "the tray click did not show the window"

# Ctrl+Q exits through the exit sequence.
press_ctrl_q
ended_with 0
grep -q "\[UDP\] Exit announcement" "$work/first.log" || fail "Ctrl+Q: no exit announcement"

echo "step: two more starts"
# Two more starts: the window comes back with the same outer bounds, not grown or shrunk by its frame.
for name in second third; do
  start_app "$name"
  wait_for 100 window_shown || fail "$name: no window"
  bounds="$(settled_bounds)"
  [ "$bounds" = "$bounds1" ] || fail "$name: bounds changed from $bounds1 to $bounds"
  press_ctrl_q
  ended_with 0
done

echo "step: a hidden start and the tray menu's Quit"
# A hidden start shows only the tray icon; the tray menu's Quit ends the app with the announcement.
start_app hidden /startup
wait_for 100 '[ -n "$(tray_icon)" ]' || fail "hidden: no tray icon"
window_shown && fail "hidden: the window was shown"
menu_before="$(visible_windows)"
click_tray 3
wait_for 30 '[ "$(visible_windows)" -gt "$menu_before" ]' || fail "hidden: the tray menu did not open"
start=$(date +%s%N)
xdotool key Up Return
ended_with 0
echo "the tray's Quit ended the app after $(( ($(date +%s%N) - start) / 1000000 )) ms"
grep -q "\[UDP\] Exit announcement" "$work/hidden.log" || fail "Quit: no exit announcement"
echo "desktop shell checks passed"
