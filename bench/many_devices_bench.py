#!/usr/bin/env python3
"""Hundreds of devices at once: does the window keep up, and do live devices stay listed? The real
app under Xvfb in one network namespace, the devices (this script) in another, joined by a veth pair
as in window_stall_bench.py.

    many_devices_bench.py [--build DIR] [--devices 300] [--addresses 240] [--hold 60] [--keep]

Run as root inside a network namespace: scripts/bench many_devices_bench [ARGS].

The devices' side runs N devices, each with its own self-signed certificate and its own TLS server
on its own port, answering /info and /hello with its own record. Every device is first announced by
multicast from the peer's one address; then each sends /hello (with its certificate as the client
certificate, as a real device does, and giving up after 2 s as the app's own client does) from one of
the extra addresses of the peer's host, several devices per address. The servers keep answering for
--hold seconds, so the app's heartbeat checks find every device alive.

It prints the window's longest stall (the test hooks' "stall" request, sampled every second; also per
phase: announcements, hellos, and the hold, when little but the heartbeat runs), the app's memory
(resident at the start, at the end, and its peak), the devices the app removed although their
servers answered (its log lines "Removed ... after N failed heartbeat checks"), the hellos not
answered 200 within 2 s and the hellos the app ignored ("ignoring some", "not proven"), and the rows
the nearby-devices list holds at the end (by the app's "Discovered", "Updated" and "Removed" lines);
and the longest stall of going back to the clipboard tab from another tab, before the devices come
and with every device listed (with the /info requests of the quick check that it starts).
Goal: no stall over 100 ms, nothing removed or dropped. It prints figures and asserts nothing.
For a heap profile, LOOMTIDE_E2E_WRAP="heaptrack -o FILE" with --memory-limit 0 starts the app under
the profiler (the memory figures are then the profiler's).
"""

import argparse
import asyncio
import concurrent.futures
import datetime
import hashlib
import http.client
import json
import os
import queue
import re
import socket
import ssl
import subprocess
import sys
import threading
import time

import hostile_server_bench as hsb  # the hostile peer's bench: the app, namespaces, stall meter
import window_stall_bench as wsb

e2e = wsb.e2e

APP_ADDRESS = wsb.APP_ADDRESS
PEER_ADDRESS = wsb.PEER_ADDRESS
HELLO_PATH = hsb.HELLO_PATH
PROTOCOL_VERSION = hsb.PROTOCOL_VERSION
STALL_GOAL_MS = wsb.STALL_GOAL_MS
# The extra addresses of the peer's host: 192.168.77.10 and up.
FIRST_EXTRA = 10
# What a real device's client allows an answer.
HELLO_TIMEOUT = 2.0
TYPES = ["linux", "windows", "mac", "android", "ios"]


def extra_addresses(count):
    return ["192.168.77.%d" % (FIRST_EXTRA + i) for i in range(count)]


# --- the devices' side (run inside the peer's namespace) ----------------------------------------------

def make_devices(folder, count, first_port):
    """count devices, each with its own certificate (made once, kept in folder for the next run)."""
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes, serialization
    from cryptography.hazmat.primitives.asymmetric import ec
    from cryptography.x509.oid import NameOID

    os.makedirs(folder, exist_ok=True)
    devices = []
    for i in range(count):
        key_path = os.path.join(folder, "device-%03d-key.pem" % i)
        cert_path = os.path.join(folder, "device-%03d-cert.pem" % i)
        if not os.path.exists(cert_path):
            key = ec.generate_private_key(ec.SECP256R1())
            name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "Bench device %03d" % i)])
            now = datetime.datetime.now(datetime.timezone.utc)
            cert = (x509.CertificateBuilder().subject_name(name).issuer_name(name).public_key(key.public_key())
                    .serial_number(x509.random_serial_number()).not_valid_before(now - datetime.timedelta(days=1))
                    .not_valid_after(now + datetime.timedelta(days=30)).sign(key, hashes.SHA256()))
            with open(key_path, "wb") as f:
                f.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                          serialization.NoEncryption()))
            with open(cert_path + ".part", "wb") as f:
                f.write(cert.public_bytes(serialization.Encoding.PEM))
            os.replace(cert_path + ".part", cert_path)
        with open(cert_path) as f:
            der = ssl.PEM_cert_to_DER_cert(f.read())
        devices.append({"index": i, "port": first_port + i, "key": key_path, "cert": cert_path,
                        "fingerprint": hashlib.sha1(der).hexdigest(), "alias": "Bench device %03d" % i,
                        "deviceType": TYPES[i % len(TYPES)]})
    return devices


def record(device):
    return {"alias": device["alias"], "version": PROTOCOL_VERSION, "deviceModel": "bench",
            "deviceType": device["deviceType"], "fingerprint": device["fingerprint"], "port": device["port"]}


def send_hello(device, host, port, source):
    """One /hello as the device itself sends it: its certificate as the client's, 2 s to answer."""
    context = hsb.client_context()
    context.load_cert_chain(device["cert"], device["key"])
    conn = http.client.HTTPSConnection(host, port, context=context, timeout=HELLO_TIMEOUT,
                                       source_address=(source, 0))
    try:
        conn.request("POST", HELLO_PATH, body=json.dumps(record(device)).encode(),
                     headers={"Content-Type": "application/json"})
        answer = conn.getresponse()
        answer.read()
        return str(answer.status)
    except (OSError, ssl.SSLError, http.client.HTTPException) as e:
        return type(e).__name__
    finally:
        conn.close()


def announce(devices, group, port, seconds):
    """Every device's announcement, from the peer's one address, spread over seconds."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 1)
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(PEER_ADDRESS))
    sock.bind((PEER_ADDRESS, 0))
    started = time.monotonic()
    for i, device in enumerate(devices):
        sock.sendto(("%s|%s|%d" % (PROTOCOL_VERSION, device["fingerprint"], device["port"])).encode(), (group, port))
        pause = started + seconds * (i + 1) / len(devices) - time.monotonic()
        if pause > 0:
            time.sleep(pause)
    sock.close()


async def run_devices(folder, count, first_port, addresses, host, port, group, mport, announce_s, hold):
    hsb.raise_file_limit()
    devices = make_devices(folder, count, first_port)
    served = {"info": 0, "hello": 0, "other": 0, "connections": 0}

    def handler(device):
        body = json.dumps(record(device)).encode()
        answer = b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: %d\r\n\r\n" % len(body) + body

        async def serve(reader, writer):
            served["connections"] += 1
            try:
                while True:
                    head = await asyncio.wait_for(reader.readuntil(b"\r\n\r\n"), 60)
                    lines = head.decode("latin-1").split("\r\n")
                    path = lines[0].split(" ")[1] if " " in lines[0] else ""
                    length = 0
                    for line in lines[1:]:
                        if line.lower().startswith("content-length:"):
                            length = int(line.split(":", 1)[1])
                    if length:
                        await reader.readexactly(length)
                    served["info" if path.split("?")[0].endswith("/info") else
                           "hello" if path.endswith("/hello") else "other"] += 1
                    writer.write(answer)
                    await writer.drain()
            except (OSError, ssl.SSLError, ConnectionError, asyncio.IncompleteReadError, asyncio.LimitOverrunError,
                    asyncio.TimeoutError, ValueError, IndexError):
                pass
            finally:
                writer.transport.abort()
        return serve

    servers = []
    for device in devices:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(device["cert"], device["key"])
        # Every address of the host: the app asks back wherever a device said hello from.
        servers.append(await asyncio.start_server(handler(device), "0.0.0.0", device["port"], ssl=context,
                                                  backlog=128))
    hsb.say(event="listening", devices=count)
    loop = asyncio.get_running_loop()
    started = time.monotonic()
    await loop.run_in_executor(None, announce, devices, group, mport, announce_s)
    hsb.say(event="announced", seconds=round(time.monotonic() - started, 1), **served)

    started = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        statuses = list(await asyncio.gather(*[
            loop.run_in_executor(pool, send_hello, device, host, port, addresses[i % len(addresses)])
            for i, device in enumerate(devices)]))
    counted = {}
    for status in statuses:
        counted[status] = counted.get(status, 0) + 1
    hsb.say(event="hellos", statuses=counted, seconds=round(time.monotonic() - started, 1), **served)

    end = time.monotonic() + hold
    while time.monotonic() < end:
        await asyncio.sleep(min(5.0, max(0.0, end - time.monotonic())))
        hsb.say(event="holding", **served)
    hsb.say(event="held", **served)
    await asyncio.wait_for(loop.run_in_executor(None, sys.stdin.readline), 300)
    for server in servers:
        server.close()
    hsb.say(event="done", **served)
    return 0


# --- the measuring side ------------------------------------------------------------------------------

class Devices(hsb.Peer):
    """This script's devices' side in the peer's namespace."""

    def __init__(self, netns, work, args):
        self.log = open(os.path.join(work, "devices.log"), "w")
        cmd = ["ip", "netns", "exec", netns, sys.executable, os.path.abspath(__file__)] + [str(a) for a in args]
        self.proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.PIPE,
                                     text=True, bufsize=1, start_new_session=True)
        self.events = queue.Queue()
        self.last = {}
        threading.Thread(target=self._read, daemon=True).start()


class ManyDevicesBench(hsb.HostileBench):
    PEER_SCRIPT = os.path.abspath(__file__)

    def start(self, name, prefs=None, history=None):
        super().start(name, prefs, history)
        for address in extra_addresses(self.args.addresses):
            e2e.run(["ip", "-n", self.hosts.names[1], "addr", "add", address + "/24", "dev", self.hosts.links[1]])

    def registry(self, log):
        """The addresses listed, as the app's log tells: rows of the nearby-devices list."""
        listed = set()
        for match in re.finditer(r"\[TCP\] (Discovered|Updated|Removed) .*?, ([0-9.]+)(?: => ([0-9.]+))?", log):
            kind, ip, moved_to = match.groups()
            if kind == "Removed":
                listed.discard(ip)
            elif moved_to:
                listed.discard(ip)
                listed.add(moved_to)
            else:
                listed.add(ip)
        return len(listed)

    def reopen(self, what):
        """The tab is made afresh on each visit: back to it from the history tab."""
        self.go_tab(1)
        e2e.wait_until("the history tab", lambda: self.on_tab(1), timeout=wsb.LONG)
        self.measured("reopening the clipboard tab %s" % what, lambda: self.go_tab(0), until=lambda: self.on_tab(0))

    def run(self):
        a = self.args
        devices = None
        try:
            self.start("many", prefs={"multicast_scan": True})
            e2e.wait_until("the app's multicast listener", lambda: self.listening_udp(a.mcast_port), timeout=60)
            self.settle()
            self.reopen("with no device listed")
            self.stall()
            rss_start, _ = self.memory()
            devices = Devices(self.hosts.names[1], self.work,
                              ["--serve-devices", a.certs, a.devices, a.first_port, a.addresses, APP_ADDRESS, self.port,
                               a.mcast_group, a.mcast_port, a.announce_seconds, a.hold])
            if not self.watch(devices, lambda e: e["event"] == "listening"):
                raise wsb.Failed("the devices did not start: see %s" % devices.log.name)
            # The longest stall of each phase: during the hold little happens but heartbeats, so its
            # figure shows what the machine's other work alone costs.
            phases = []

            def phase(name, event):
                self.worst_stall = 0.0
                found = self.watch(devices, lambda e: e["event"] == event)
                phases.append((name, self.worst_stall))
                return found

            announced = phase("announcements", "announced") or {}
            hellos = phase("hellos", "hellos")
            if not hellos:
                raise wsb.Failed("the hellos did not end: see %s" % devices.log.name)
            held = phase("hold", "held") or {}
            self.worst_stall = max(stall for _, stall in phases)
            rss_end, peak = self.memory()
            log = self.desk.log()
            self.reopen("with the devices listed")
            devices.go()
            done = self.watch(devices, lambda e: e["event"] == "done") or {}
            removed = re.findall(r"\[TCP\] Removed (.*?), ([0-9.]+) after (\d+) failed heartbeat checks", log)
            ignored = len(re.findall(r"\[TCP\] Too many unproven hellos to check; ignoring some", log))
            udp_ignored = len(re.findall(r"\[UDP\] Too many announcements; ignoring some", log))
            unproven = len(re.findall(r"\] Fingerprint of .* not proven", log))
            answered = hellos["statuses"].get("200", 0)
            figures = {
                "stall": self.worst_stall, "rss_start": rss_start, "rss_end": rss_end, "peak": peak,
                "removed": len(removed), "hellos_not_answered": a.devices - answered, "ignored": ignored,
                "unproven": unproven, "rows": self.registry(log), "running": self.running()}
            print("RESULT devices %d from %d addresses (and announced from %s): announcements sent in %s s; hellos "
                  "%s in %s s" % (a.devices, a.addresses, PEER_ADDRESS, announced.get("seconds"),
                                  hellos["statuses"], hellos["seconds"]), flush=True)
            print("RESULT the devices' servers answered %d /info and %d /hello of the app over %d connections" % (
                held.get("info", -1), held.get("hello", -1), held.get("connections", -1)), flush=True)
            print("RESULT app running %s; longest stall %.1f ms%s" % (
                "yes" if figures["running"] else "NO", self.worst_stall,
                "" if self.worst_stall <= STALL_GOAL_MS else " (over %d ms)" % STALL_GOAL_MS) + " (%s)" % ", ".join(
                    "%s %.1f ms" % p for p in phases), flush=True)
            print("RESULT memory: %d MiB at the start, %d MiB at the end, peak %d MiB" % (rss_start, rss_end, peak),
                  flush=True)
            print("RESULT devices removed while live: %d%s" % (len(removed), "".join(
                "\n  %s, %s after %s failed heartbeat checks" % r for r in removed[:10])), flush=True)
            print("RESULT hellos not answered 200 within %.0f s: %d; hellos ignored ('Too many unproven hellos'): %d; "
                  "'not proven' lines: %d; announcements ignored by the app's rate limit (log lines): %d" % (
                      HELLO_TIMEOUT, figures["hellos_not_answered"], ignored, unproven, udp_ignored), flush=True)
            print("RESULT rows of the nearby-devices list at the end: %d" % figures["rows"], flush=True)
            # The quick check that reopening the tab starts asks every listed device.
            print("RESULT /info the devices' servers answered while the tab was reopened: %d" % (
                done.get("info", -1) - held.get("info", 0)), flush=True)
            for note in self.notes:
                print("RESULT note: %s" % note, flush=True)
            load = os.getloadavg()
            print("(load average %.1f %.1f %.1f: stall figures are noisy while other work runs)" % load)
            return 0
        finally:
            if devices:
                devices.stop()
            self.stop()


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--serve-devices":
        folder, count, first, addresses, host, port, group, mport, announce_s, hold = sys.argv[2:12]
        return asyncio.run(run_devices(folder, int(count), int(first), extra_addresses(int(addresses)), host,
                                       int(port), group, int(mport), float(announce_s), float(hold)))

    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.environ.get("LOOMTIDE_BUILD_DIR", os.path.join(wsb.ROOT, "build")))
    parser.add_argument("--keep", action="store_true", help="keep the run's folder (logs, data folder)")
    parser.add_argument("--memory-limit", type=float, default=4.0, help="the app's address-space limit in GiB (0: none)")
    parser.add_argument("--devices", type=int, default=300)
    parser.add_argument("--addresses", type=int, default=240, help="extra addresses the hellos come from")
    parser.add_argument("--first-port", type=int, default=43000)
    parser.add_argument("--certs", default=os.path.join("/tmp", "loomtide-many-devices-certs"),
                        help="where the devices' certificates are kept between runs")
    parser.add_argument("--announce-seconds", type=float, default=30.0)
    parser.add_argument("--hold", type=float, default=60.0, help="seconds the devices answer after the hellos")
    parser.add_argument("--mcast-group", default=hsb.MULTICAST_GROUP)
    parser.add_argument("--mcast-port", type=int, default=hsb.MULTICAST_PORT)
    args = parser.parse_args()
    if not wsb.ready_to_run("many_devices_bench", args, ["ss"]):
        return 1
    return ManyDevicesBench(args).run()


if __name__ == "__main__":
    sys.exit(main())
