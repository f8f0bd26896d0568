# The machine's own avahi-daemon around a package install (sourced by scripts/install-deps).
# A desktop's running daemon is the user's and stays as it is; only a daemon that the install
# itself started is stopped again. Nothing is disabled, and the daemons that tests start inside
# namespaces are never touched: they are neither the systemd unit nor the host's pid file.

HOST_AVAHI_SYSTEMD_DIR=/run/systemd/system
HOST_AVAHI_PID_FILE=/run/avahi-daemon/pid

host_avahi_running() {
  if [ -d "$HOST_AVAHI_SYSTEMD_DIR" ]; then
    systemctl is-active --quiet avahi-daemon.service || systemctl is-active --quiet avahi-daemon.socket
  else
    local pid
    pid=$(cat "$HOST_AVAHI_PID_FILE" 2>/dev/null) || return 1
    [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null
  fi
}

# Prints "running" or "stopped".
host_avahi_state() {
  if host_avahi_running; then echo running; else echo stopped; fi
}

# $1: the state host_avahi_state printed before the install.
host_avahi_restore() {
  [ "$1" = running ] && return 0
  host_avahi_running || return 0
  echo "Stopping the avahi-daemon that the install started" >&2
  if [ -d "$HOST_AVAHI_SYSTEMD_DIR" ]; then
    ${SUDO:-} systemctl stop avahi-daemon.socket avahi-daemon.service || true
  else
    ${SUDO:-} avahi-daemon -k || true
  fi
}
