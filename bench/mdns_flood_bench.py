#!/usr/bin/env python3
"""A flood of mDNS services from one host: do the app's files, threads and window hold, and is a real
device announced in the middle of it still found? The real app under Xvfb with its own system bus and
avahi-daemon in one network namespace; the flooding host (its own bus and avahi-daemon, the headless
node as the real device, and this script) in another, joined by a veth pair as in window_stall_bench.py.

    mdns_flood_bench.py [--build DIR] [--services 1000] [--modes silent,unresolved] [--wait 120]
                        [--avahi-args "-f FILE"] [--keep]

Run as root inside a network namespace: scripts/bench mdns_flood_bench [ARGS].

Modes (each with a fresh app):
  silent      the flooding host multicasts the services with their SRV, TXT and A records: each
              resolves, to private addresses where nothing answers;
  unresolved  it multicasts the services' PTR records only, so that no resolve of them is ever
              answered (each costs the app its resolve's time-out).
The flood comes from an address of its own (192.168.77.50) on the flooding host, as from another
device; the real device (the node's server; the node itself neither browses nor announces) is
announced by that host's avahi-daemon from 192.168.77.2.
In both, 10 services come first (the app's files and threads with a few services), then half the
flood, then the real device (the node's server, announced by the flooding host's avahi-daemon with
its fingerprint; the node itself neither browses nor announces), then the rest.

It prints, per mode: the app's open files and threads before, with 10 services and at the most during
the flood; the window's longest stall during the flood (the test hooks' "stall", sampled every
second); the time from the real device's announcement to the app's line "[mDNS] Verified Real
desk" (not listed within --wait seconds says so); and the app's lines about services it ignored.
Goals: files and threads as with 10 services, no stall over 100 ms, the device listed within 15 s.
It prints figures and asserts nothing.
"""

import argparse
import json
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

import window_stall_bench as wsb

e2e = wsb.e2e

SERVICE_TYPE = "_corvel-loomtide._tcp"
LISTED = re.compile(r"\[mDNS\] (Verified|Using known endpoint) Real desk at")
STALL_GOAL_MS = wsb.STALL_GOAL_MS
LISTED_GOAL_S = 15.0
# Private addresses on the link where nothing answers.
SILENT_PREFIX = "192.168.77."
# Where the flood's packets come from, on the flooding host.
FLOOD_ADDRESS = "192.168.77.50"


# --- the flooding host's side (run inside its namespace, driven through stdin) ----------------------

def service_file(name, port, txt):
    records = "".join("<txt-record>%s</txt-record>" % t for t in txt)
    return ("<?xml version=\"1.0\" standalone='no'?>\n<!DOCTYPE service-group SYSTEM \"avahi-service.dtd\">\n"
            "<service-group><name>%s</name><service><type>%s</type><port>%d</port>%s</service></service-group>\n"
            % (name, SERVICE_TYPE, port, records))


def dns_name(labels):
    out = b""
    for label in labels:
        raw = label.encode()
        out += bytes([len(raw)]) + raw
    return out + b"\0"


def record(owner, rtype, data, ttl=4500, flush=False):
    return owner + struct.pack("!HHIH", rtype, 0x8001 if flush else 1, ttl, len(data)) + data


def flood_packets(first, count, resolving):
    """mDNS responses announcing services "Flood N": PTR records only (no resolve ever answers), or
    with each service's SRV, TXT and A records (it resolves to addresses where nothing answers)."""
    type_name = dns_name(SERVICE_TYPE.split(".") + ["local"])
    packets = []
    per_packet = 5 if resolving else 40
    for start in range(first, first + count, per_packet):
        records = []
        for i in range(start, min(start + per_packet, first + count)):
            instance = dns_name(["Flood %d" % i] + SERVICE_TYPE.split(".") + ["local"])
            records.append(record(type_name, 12, instance))
            if resolving:
                host = dns_name(["flood-%d" % i, "local"])
                silent = ",".join(SILENT_PREFIX + str(100 + (i + k) % 150) for k in range(2))
                txt = b"".join(bytes([len(t)]) + t for t in
                               (b"v=L10", ("fp=%040x" % (i + 1)).encode(), ("ip4=" + silent).encode()))
                records.append(record(instance, 33, struct.pack("!HHH", 0, 0, 42000 + i % 1000) + host, flush=True))
                records.append(record(instance, 16, txt, flush=True))
                records.append(record(host, 1, socket.inet_aton(SILENT_PREFIX + "99"), ttl=120, flush=True))
        header = struct.pack("!HHHHHH", 0, 0x8400, 0, len(records), 0, 0)
        packets.append(header + b"".join(records))
    return packets


def flooding_host():
    """Its own system bus and avahi-daemon (for the real device's service, a static one); commands on stdin:
    "silent FIRST COUNT", "unresolved FIRST COUNT", "real PORT FINGERPRINT", "quit"."""
    for folder in ("/run/dbus", "/run/avahi-daemon", "/etc/avahi/services"):
        # Its own folders: ip netns exec gave this process a mount namespace of its own.
        os.makedirs(folder, exist_ok=True)
        subprocess.run(["mount", "-t", "tmpfs", "tmpfs", folder], check=True)
    subprocess.run(["dbus-daemon", "--system", "--fork"], check=True)
    subprocess.run(["avahi-daemon", "-D", "--no-chroot", "--no-rlimits"], check=True)
    sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sender.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sender.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 255)
    # The flood comes from an address of its own: the real device is announced by this host's
    # avahi-daemon from the host's first address, as another device on the link would be.
    subprocess.run(["ip", "addr", "add", FLOOD_ADDRESS + "/24", "dev", sys.argv[2]], check=True)
    sender.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(FLOOD_ADDRESS))
    sender.bind((FLOOD_ADDRESS, 5353))
    print("ready", flush=True)
    for line in sys.stdin:
        words = line.split()
        if not words or words[0] == "quit":
            break
        if words[0] in ("silent", "unresolved"):
            for packet in flood_packets(int(words[1]), int(words[2]), words[0] == "silent"):
                sender.sendto(packet, ("224.0.0.251", 5353))
                time.sleep(0.002)
        elif words[0] == "real":
            with open("/etc/avahi/services/real.service", "w") as f:
                f.write(service_file("Real desk", int(words[1]),
                                     ["v=L10", "fp=" + words[2], "ip4=" + wsb.PEER_ADDRESS]))
            subprocess.run(["avahi-daemon", "--reload"], check=False)
        print("done", flush=True)
    subprocess.run(["avahi-daemon", "--kill"], check=False)


# --- the bench -------------------------------------------------------------------------------------

def process_counts(pid):
    try:
        files = len(os.listdir("/proc/%d/fd" % pid))
        with open("/proc/%d/status" % pid) as f:
            threads = next(int(line.split()[1]) for line in f if line.startswith("Threads:"))
        return files, threads
    except (OSError, StopIteration):
        return -1, -1


class FloodBench(wsb.Bench):
    def start_with_responder(self, name):
        self.work = tempfile.mkdtemp(prefix="loomtide-mdns-%s-" % name)
        self.hosts = e2e.Hosts()
        self.desk = e2e.Desktop("app", self.hosts.names[0], self.work, self.app)
        self.node = None
        self.flooder = None
        self.hosts.make()
        self.desk.start_display()
        prefs = {"version": 3, "welcome_completed": True, "alias": "Bench desk", "multicast_scan": False,
                 "mdns_scan": True, "full_net_scan": False}
        os.makedirs(os.path.dirname(self.desk.prefs), exist_ok=True)
        with open(self.desk.prefs, "w") as f:
            json.dump(prefs, f)
        env = self.desk.x_env()
        env.update({
            "HOME": os.path.join(self.desk.work, "home"),
            "XDG_DATA_HOME": os.path.join(self.desk.work, "data"),
            "XDG_CONFIG_HOME": os.path.join(self.desk.work, "config"),
            "XDG_CACHE_HOME": os.path.join(self.desk.work, "cache"),
            "XDG_RUNTIME_DIR": os.path.join(self.desk.work, "run"),
            "QT_QPA_PLATFORM": "xcb",
            "LOOMTIDE_TEST_HOOKS": self.desk.socket_path,
            "LOOMTIDE_IN_TEST_NAMESPACE": "1",
        })
        # Bus and responder in the app's own mount namespace (ip netns exec makes one per call); exec
        # keeps the app's pid.
        script = ('hostname "$1" && shift && mount -t tmpfs tmpfs /run/dbus && mkdir -p /run/avahi-daemon && '
                  'mount -t tmpfs tmpfs /run/avahi-daemon && dbus-daemon --system --fork && '
                  'avahi-daemon -D --no-chroot --no-rlimits %s && exec "$@"' % self.args.avahi_args)
        self.desk.app_proc = self.desk.spawn(["ip", "netns", "exec", self.desk.netns, "unshare", "-u", "sh", "-c",
                                              script, "sh", "bench-desk"]
                                             + os.environ.get("LOOMTIDE_E2E_WRAP", "").split() + [self.app, "-v"],
                                             "app.log", env)
        e2e.wait_until("the app's window and hooks", lambda: self.desk.window()["visible"], timeout=wsb.LONG)
        self.desk.wait_shown("the home page", "clipboardTab", timeout=wsb.LONG)
        e2e.wait_until("the app's server", lambda: re.search(r"Server started\. \(Port: (\d+)", self.desk.log()),
                       timeout=wsb.LONG)
        self.settle()

    def start_flooder(self):
        self.flooder = subprocess.Popen(
            ["ip", "netns", "exec", self.hosts.names[1], "unshare", "-u", "sh", "-c",
             'hostname flood-host && exec "$@"', "sh", sys.executable, os.path.abspath(__file__), "--flooding-host",
             self.hosts.links[1]],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
        self.flooder_say(None, "ready")

    def flooder_say(self, command, answer="done"):
        if command:
            self.flooder.stdin.write((command + "\n").encode())
            self.flooder.stdin.flush()
        while True:
            line = self.flooder.stdout.readline().decode(errors="replace")
            if not line:
                raise wsb.Failed("the flooding host ended")
            if line.strip() == answer:
                return
            print("flooding host: " + line.rstrip(), flush=True)

    def start_real_device(self):
        data = os.path.join(self.work, "node")
        os.makedirs(data, exist_ok=True)
        self.node_proc = subprocess.Popen(
            ["ip", "netns", "exec", self.hosts.names[1], self.node_binary, "--data", data, "--alias", "Real desk",
             "--multicast_scan=false", "--mdns_scan=false"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True,
            env=dict(os.environ, LOOMTIDE_IN_TEST_NAMESPACE="1"))
        deadline = time.monotonic() + wsb.LONG
        while time.monotonic() < deadline:
            line = self.node_proc.stdout.readline().decode(errors="replace")
            if not line:
                break
            found = re.match(r"ready port=(\d+) fingerprint=(\S+)", line)
            if found:
                return int(found.group(1)), found.group(2)
        raise wsb.Failed("the node did not start")

    def stop_all(self):
        for proc in (getattr(self, "node_proc", None), self.flooder):
            if proc and proc.poll() is None:
                try:
                    os.killpg(proc.pid, signal.SIGKILL)
                except OSError:
                    pass
                proc.wait()
        self.desk.stop()
        # The buses and responders left the app's and the script's sessions: end what runs in the
        # namespaces before they go.
        for ns in self.hosts.made:
            pids = subprocess.run(["ip", "netns", "pids", ns], stdout=subprocess.PIPE).stdout.split()
            for pid in pids:
                try:
                    os.kill(int(pid), signal.SIGKILL)
                except (OSError, ValueError):
                    pass
        self.hosts.remove()
        if self.args.keep:
            print("kept %s" % self.work)
        else:
            shutil.rmtree(self.work, ignore_errors=True)

    def sample(self, seconds, until=None):
        """The most files and threads over the time given (or until until() holds); returns them and
        when until() first held."""
        most = [0, 0]
        held = None
        started = time.monotonic()
        while time.monotonic() - started < seconds:
            files, threads = process_counts(self.desk.app_proc.pid)
            most = [max(most[0], files), max(most[1], threads)]
            if until and held is None and until():
                held = time.monotonic()
            time.sleep(0.25)
        return most, held

    def run_mode(self, mode):
        print("== %s: %d services" % (mode, self.args.services), flush=True)
        self.start_with_responder(mode)
        try:
            self.start_flooder()
            port, fingerprint = self.start_real_device()
            before = process_counts(self.desk.app_proc.pid)
            self.flooder_say("%s 0 10" % mode)
            with10, _ = self.sample(20)
            self.settle()
            self.stall()
            half = self.args.services // 2
            log_start = len(self.desk.log())
            self.flooder_say("%s 10 %d" % (mode, half - 10))
            announced = time.monotonic()
            self.flooder_say("real %d %s" % (port, fingerprint))
            self.flooder_say("%s %d %d" % (mode, half, self.args.services - half))
            stalls = []
            most = [0, 0]
            listed = None
            deadline = announced + self.args.wait
            while time.monotonic() < deadline:
                counts, held = self.sample(1.0, lambda: LISTED.search(self.desk.log()[log_start:]))
                most = [max(most[0], counts[0]), max(most[1], counts[1])]
                stalls.append(self.stall())
                if held and listed is None:
                    listed = held - announced
                if listed is not None and time.monotonic() - announced > listed + 20:
                    break
            log = self.desk.log()[log_start:]
            longest = max(stalls) if stalls else -1
            print("RESULT %-11s files before %d, with 10 services %d, flood max %d | threads before %d, with 10 %d, "
                  "flood max %d" % (mode, before[0], with10[0], most[0], before[1], with10[1], most[1]), flush=True)
            print("RESULT %-11s longest stall %.1f ms%s | real device %s | ignored-service lines %d, resolve "
                  "failures %d, could-not-verify %d" % (
                      mode, longest, "" if longest <= STALL_GOAL_MS else " (over %d ms)" % STALL_GOAL_MS,
                      ("listed after %.1f s" % listed) if listed is not None else
                      "not listed within %d s" % self.args.wait,
                      log.count("Too many services to verify"), log.count("[mDNS] Resolve failed for"),
                      log.count("Could not verify any endpoint")), flush=True)
        finally:
            self.stop_all()


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--flooding-host":
        return flooding_host()
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.environ.get("LOOMTIDE_BUILD_DIR", os.path.join(wsb.ROOT, "build")))
    parser.add_argument("--services", type=int, default=1000)
    parser.add_argument("--modes", default="silent,unresolved")
    parser.add_argument("--wait", type=int, default=120, help="how long to wait for the real device, in seconds")
    parser.add_argument("--avahi-args", default="", help="more arguments for the app's avahi-daemon, e.g. "
                        "\"-f FILE\" for a configuration of its own")
    parser.add_argument("--keep", action="store_true", help="keep each run's folder (logs, data folders)")
    parser.add_argument("--memory-limit", type=float, default=4.0, help="the app's address-space limit in GiB")
    args = parser.parse_args()
    if not wsb.ready_to_run("mdns_flood_bench", args, tools=("avahi-daemon", "dbus-daemon")):
        return 1
    bench = FloodBench(args, None)
    for mode in args.modes.split(","):
        try:
            bench.run_mode(mode)
        except (wsb.Failed, e2e.StepFailed) as e:
            print("RESULT %-11s failed: %s" % (mode, e), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
