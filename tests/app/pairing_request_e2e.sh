#!/usr/bin/env bash
# Pairing through the window, on a virtual display with a window manager, in a network namespace of
# its own: node C pairs with app A (approved on A's request page); node B asks A, and while A's
# request page is open C pushes its clipboard to A; the page stays open, approving it on A answers
# B, and both A and B then hold the other as a paired favourite.
set -euo pipefail
app="$1"
node="$2"
if [ "${3:-}" != inner ]; then
  exec unshare -n "$0" "$app" "$node" inner
fi
ip link set lo up
export LOOMTIDE_IN_TEST_NAMESPACE=1
for tool in Xvfb openbox xdotool wmctrl python3; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps)"; exit 1; }
done

work="$(mktemp -d)"
pids=()
cleanup() {
  exec 5>&- 6>&- 2>/dev/null || true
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

# Poll a condition (a shell command) up to N tenths of a second.
wait_for() {
  local tenths="$1"; shift
  for _ in $(seq 1 "$tenths"); do
    if eval "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_for 100 '[ -s "$work/display" ]' || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$work/display")"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_for 100 'wmctrl -m >/dev/null 2>&1' || fail "openbox did not start"

# App A: its own folders, the welcome already done, a port of its own.
port_a=41310
export XDG_DATA_HOME="$work/a/data" XDG_CONFIG_HOME="$work/a/config" XDG_RUNTIME_DIR="$work/a/run" HOME="$work/a/home"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$HOME" "$XDG_DATA_HOME/Loomtide/Loomtide"
prefs="$XDG_DATA_HOME/Loomtide/Loomtide/preferences.json"
python3 - "$prefs" "$port_a" <<'PY'
import json, sys
json.dump({"welcome_completed": True, "port": int(sys.argv[2]), "alias": "Desk A"}, open(sys.argv[1], "w"))
PY
QT_QPA_PLATFORM=xcb "$app" >"$work/a.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")
wait_for 200 'grep -q "Server started" "$work/a.log"' || fail "A did not start"

# Nodes B and C, each driven through a pipe held open by this script.
start_node() {  # name, port, fd
  local name="$1" port="$2" fd="$3"
  mkfifo "$work/$name.in"
  "$node" --data "$work/$name" --alias "Node $name" --port "$port" <"$work/$name.in" >"$work/$name.log" 2>&1 &
  pids+=($!)
  eval "exec $fd>\"$work/$name.in\""
  wait_for 200 'grep -q "^ready port=" "$work/$name.log"' || fail "node $name did not start"
}
start_node B 41311 5
start_node C 41312 6
fingerprint_of() { sed -n 's/^ready port=[0-9]* fingerprint=\([^ ]*\).*/\1/p' "$work/$1.log" | head -n 1; }
fp_b="$(fingerprint_of B)"
fp_c="$(fingerprint_of C)"

main_window() { wmctrl -lp | awk -v p="$app_pid" '$3 == p { print $1; exit }'; }
# Clicks Approve on A's request page: centred, above Decline, at the foot of the page.
click_approve() {
  local w WIDTH HEIGHT y
  w="$(main_window)"
  [ -n "$w" ] || fail "A has no window"
  eval "$(xdotool getwindowgeometry --shell "$w" | grep -E '^(WIDTH|HEIGHT)=[0-9]+$')"
  if [ $((HEIGHT - 56)) -lt 550 ]; then y=$((HEIGHT - 8 - 70 - 8 - 35)); else y=$((HEIGHT - 16 - 100 - 16 - 50)); fi
  xdotool mousemove --window "$w" $((WIDTH / 2)) "$y" click 1
}
# Approves the request that A's log shows (count: how many requests so far), until the node says so.
approve_on_a() {  # count, node
  wait_for 150 '[ "$(grep -c "\[TCP\] Received /PAIR from Node $2" "$work/a.log")" -ge "$1" ]' \
    || fail "A did not receive the request of $2"
  # The page fades in; a click answers it once it is there.
  for _ in 1 2 3 4 5; do
    sleep 0.5
    click_approve
    if wait_for 30 'grep -q "snackbar info: Paired with Desk A" "$work/$2.log"'; then return 0; fi
  done
  fail "approving on A did not reach $2"
}
favorite_on_a() {  # fingerprint
  python3 - "$prefs" "$1" <<'PY'
import json, sys
devices = [json.loads(d) for d in json.load(open(sys.argv[1])).get("devices", [])]
sys.exit(0 if any(d.get("fingerprint") == sys.argv[2] and d.get("pairId") for d in devices) else 1)
PY
}

# C pairs with A first.
echo "pair 127.0.0.1 $port_a" >&6
approve_on_a 1 C
wait_for 50 'grep -q "^pair done" "$work/C.log"' || fail "C's pairing did not end"
wait_for 50 'favorite_on_a "$fp_c"' || fail "A did not store C"

# B asks; A's page opens. Meanwhile C pushes its clipboard to A.
echo "pair 127.0.0.1 $port_a" >&5
wait_for 150 'grep -q "\[TCP\] Received /PAIR from Node B" "$work/a.log"' || fail "A did not receive B's request"
echo "set-text hello from C" >&6
wait_for 50 'grep -q "^set-text done" "$work/C.log"' || fail "C could not set its clipboard"
echo "send 127.0.0.1 $port_a" >&6
wait_for 150 'grep -q "^send done" "$work/C.log"' || fail "C's push did not end"
grep -q "snackbar error" "$work/C.log" && fail "C's push failed"
grep -q "Pairing request declined" "$work/B.log" && fail "the push closed A's request page"

# The page is still open: approving it answers B.
approve_on_a 1 B
wait_for 50 'favorite_on_a "$fp_b"' || fail "A did not store B"
echo "favorites" >&5
wait_for 50 'grep -q "^favorites end" "$work/B.log"' || fail "B did not list its favourites"
grep -E "^favorite .*pairId=[0-9a-f]+ .*alias=\"Desk A\"" "$work/B.log" >/dev/null || fail "B does not hold A as paired"
echo "pairing request checks passed"
