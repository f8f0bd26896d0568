#!/usr/bin/env bash
# The application on a virtual display, in a network namespace of its own: it starts, its server
# answers its own info with 412, its window carries the icon, a second start hands over and exits 0
# without a window of its own, the first keeps running, and SIGTERM ends it with the exit
# announcement and exit code 0.
set -euo pipefail
app="$1"
if [ "${2:-}" != inner ]; then
  exec unshare -n xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$app" inner
fi
ip link set lo up
work="$(mktemp -d)"
trap 'kill -9 $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"

prefs="$XDG_DATA_HOME/Loomtide/Loomtide/preferences.json"
# The welcome pages were completed before: the app starts on its home page.
mkdir -p "$(dirname "$prefs")"
echo '{"version": 3, "welcome_completed": true}' >"$prefs"

"$app" >"$work/first.log" 2>&1 &
first=$!
# Waits below end only a stuck run: a busy machine may take long to start the app.
for _ in $(seq 1 2400); do
  grep -q "Server started" "$work/first.log" 2>/dev/null && break
  kill -0 "$first" 2>/dev/null || { echo "FAIL: the app ended at start"; cat "$work/first.log"; exit 1; }
  sleep 0.05
done
grep -q "Server started" "$work/first.log" || { echo "FAIL: no server"; cat "$work/first.log"; exit 1; }
fingerprint="$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["fingerprint"])' "$prefs")"
status="$(curl -sk -o /dev/null -w '%{http_code}' "https://127.0.0.1:41282/corvel/vantor/info?deviceId=$fingerprint")"
[ "$status" = 412 ] || { echo "FAIL: own info answered $status, expected 412"; exit 1; }

# The window carries the application's icon for the task bar and the window switcher.
window="$(xdotool search --name '^Loomtide$' | head -n 1)"
[ -n "$window" ] || { echo "FAIL: no window named Loomtide"; exit 1; }
xprop -id "$window" _NET_WM_ICON | grep -q '^_NET_WM_ICON(CARDINAL) = ' ||
  { echo "FAIL: the window has no icon"; xprop -id "$window" _NET_WM_ICON; exit 1; }

# The stored autostart setting (on by default) reaches the desktop a little after start.
entry="$XDG_CONFIG_HOME/autostart/Loomtide.desktop"
for _ in $(seq 1 1200); do [ -f "$entry" ] && break; sleep 0.05; done
[ -f "$entry" ] || { echo "FAIL: no autostart entry"; ls -R "$XDG_CONFIG_HOME" 2>/dev/null; exit 1; }
grep -q '^Exec=.* /startup$' "$entry" || { echo "FAIL: autostart entry without /startup"; cat "$entry"; exit 1; }

# The hand-over's own short limits are tested with a fake clock; here they are stretched so that a
# busy machine cannot turn the second start into a second app.
start=$(date +%s%N)
LOOMTIDE_TEST_HANDOVER_MS=60000 timeout 120 "$app" >"$work/second.log" 2>&1 && second=0 || second=$?
elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
echo "second start ended with $second after ${elapsed} ms"
[ "$second" = 0 ] || { echo "FAIL: second start exit $second"; cat "$work/second.log"; exit 1; }
if grep -q "Starting server" "$work/second.log"; then echo "FAIL: the second start built its own app"; exit 1; fi
kill -0 "$first" || { echo "FAIL: the first instance is gone"; exit 1; }

kill -TERM "$first"
wait "$first" && code=0 || code=$?
[ "$code" = 0 ] || { echo "FAIL: SIGTERM ended the app with $code"; cat "$work/first.log"; exit 1; }
grep -q "\[UDP\] Exit announcement" "$work/first.log" || { echo "FAIL: no exit announcement"; cat "$work/first.log"; exit 1; }
echo "app start-up checks passed"
