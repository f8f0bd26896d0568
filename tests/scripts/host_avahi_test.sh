#!/usr/bin/env bash
# What scripts/install-deps does to the machine's own avahi-daemon, with systemctl and avahi-daemon
# replaced by stubs that record their calls and keep the unit's state in files. The real systemd,
# dpkg and apt-get are not involved: this checks the decisions and the commands issued.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'kill "$sleeper" 2>/dev/null; rm -rf "$work"' EXIT
sleep 300 & sleeper=$!
failures=0

mkdir -p "$work/bin" "$work/unit"
cat >"$work/bin/systemctl" <<'STUB'
#!/usr/bin/env bash
echo "systemctl $*" >>"$STUB_LOG"
case "$1" in
  is-active) [ -e "$STUB_UNIT/active" ] ;;
  is-enabled) [ -e "$STUB_UNIT/enabled" ] ;;
  stop) rm -f "$STUB_UNIT/active" ;;
  disable) rm -f "$STUB_UNIT/enabled" ;;
esac
STUB
cat >"$work/bin/avahi-daemon" <<'STUB'
#!/usr/bin/env bash
echo "avahi-daemon $*" >>"$STUB_LOG"
STUB
for tool in pkill killall; do
  printf '#!/bin/sh\necho "%s $*" >>"$STUB_LOG"\n' "$tool" >"$work/bin/$tool"
done
chmod +x "$work/bin/"*
export PATH="$work/bin:$PATH" STUB_LOG="$work/log" STUB_UNIT="$work/unit"

. "$root/scripts/lib/host-avahi.sh"
SUDO=""

expect() { # name, condition
  if eval "$2"; then echo "ok   $1"; else echo "FAIL $1 ($2); calls:"; cat "$STUB_LOG" 2>/dev/null; failures=$((failures + 1)); fi
}
# $1 systemd|sysv, $2 running before (yes/no), $3 running after the package install (yes/no)
install_around() {
  rm -f "$work/unit/"* "$STUB_LOG"
  touch "$STUB_LOG" "$work/unit/enabled"
  if [ "$1" = systemd ]; then
    HOST_AVAHI_SYSTEMD_DIR="$work" HOST_AVAHI_PID_FILE="$work/none"
  else
    HOST_AVAHI_SYSTEMD_DIR="$work/none" HOST_AVAHI_PID_FILE="$work/unit/pid"
  fi
  mark() { if [ "$1" = yes ]; then touch "$work/unit/active"; echo "$sleeper" >"$work/unit/pid"; fi; }
  mark "$2"
  local before
  before=$(host_avahi_state)
  mark "$3" # what the package install did
  host_avahi_restore "$before" 2>/dev/null
}
never_disabled='! grep -Eq "disable|pkill|killall" "$STUB_LOG" && [ -e "$work/unit/enabled" ]'

install_around systemd yes yes
expect "systemd: a running daemon stays running and enabled" \
  "[ -e '$work/unit/active' ] && ! grep -q stop '$STUB_LOG' && $never_disabled"
install_around systemd no yes
expect "systemd: a daemon the install started is stopped, not disabled" \
  "[ ! -e '$work/unit/active' ] && grep -qx 'systemctl stop avahi-daemon.socket avahi-daemon.service' '$STUB_LOG' && $never_disabled"
install_around systemd no no
expect "systemd: nothing running, nothing done" "! grep -Eq 'stop|disable' '$STUB_LOG'"
install_around sysv yes yes
expect "no systemd: a running daemon is left alone" "! grep -q 'avahi-daemon -k' '$STUB_LOG' && $never_disabled"
install_around sysv no yes
expect "no systemd: a daemon the install started is stopped by its pid file" \
  "grep -qx 'avahi-daemon -k' '$STUB_LOG' && $never_disabled"

# install-deps itself: the state is taken before the install and restored after it, nothing else.
deps="$root/scripts/install-deps"
expect "install-deps notes the state before installing" \
  "grep -n 'host_avahi_state' '$deps' | head -1 | cut -d: -f1 | xargs -I{} test {} -lt \$(grep -n 'apt-get install' '$deps' | cut -d: -f1)"
expect "install-deps restores it after installing" \
  "test \$(grep -n 'host_avahi_restore' '$deps' | cut -d: -f1) -gt \$(grep -n 'apt-get install' '$deps' | cut -d: -f1)"
expect "install-deps neither disables nor kills by name" "! grep -Eq 'disable|pkill|killall' '$deps'"

[ "$failures" -eq 0 ]
