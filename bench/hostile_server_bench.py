#!/usr/bin/env python3
"""What a hostile peer on the LAN can take from the app's server and discovery: connection slots,
open files and the window's time. The real app under Xvfb in one network namespace, the peer (this
script) in another, joined by a veth pair as in window_stall_bench.py; the peer's side holds a second
address for "another device" that asks for /info while the attack goes on.

    hostile_server_bench.py [--build DIR] [--only slowbody,probes,mcastflood,manyaddr] [--keep]

Run as root inside a network namespace: scripts/bench hostile_server_bench [ARGS].

Runs (each with a fresh app and data folder):
  slowbody    300 TLS connections from one address, each sending the headers of a /hello with
              Content-Length: 65536 and then one body byte every 10 s; meanwhile and after, a fresh
              /info from the other address.
  probes      1,500 /hello requests without a client certificate (so the app asks back for /info to
              prove the claimed fingerprint), naming 200 ports of the peer's address; on each the
              peer listens with a TLS server that answers one byte per second.
  mcastflood  3,000 datagrams of 60 KB to the app's multicast group and port, paced.
  manyaddr    one host with many addresses on the peer's link (10, then 50: --many-addresses): from
              each, 32 TLS connections that send a /hello head with Content-Length: 65536 and then
              one body byte every 5 s; whatever the app closes or refuses is opened again at once.
              For 90 s a fresh /info from the other address every 10 s; it counts as answered within
              5 s, and its time is printed.
  oneaddr     the same with one connection from each of 300 addresses (--one-addresses), which no
              address's share can tell apart from another device's; the goal is every /info answered
              within 1 s.

The manyaddr and oneaddr runs also print the app's CPU use (user and system time of all its threads)
over the attack, in percent of one core.

For every run it prints whether the app still runs, its open files (/proc/PID/fd), the window's
longest stall (the test hooks' "stall" request) and whether a fresh /info from the other address is
answered. Goal: answered, fewer than 200 open files, no stall over 100 ms. It prints figures and
asserts nothing; other work on the machine makes the stall figures noisy.
"""

import argparse
import asyncio
import hashlib
import http.client
import json
import os
import queue
import random
import resource
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time

import window_stall_bench as wsb  # the app, namespaces, hooks and stall meter of the window bench

e2e = wsb.e2e

APP_ADDRESS = wsb.APP_ADDRESS
PEER_ADDRESS = wsb.PEER_ADDRESS
OTHER_ADDRESS = "192.168.77.3"
# The many addresses of one hostile host: 192.168.77.10 onwards, on the peer's side of the link.
MANY_FIRST_HOST = 10
# More than a /24 holds: the oneaddr run's addresses come from this /16, routed to the link in the
# app's namespace.
ONE_NET = "10.78"
HELLO_PATH = "/corvel/vantor/hello"
INFO_PATH = "/corvel/vantor/info"
PROTOCOL_VERSION = "L10"
MULTICAST_GROUP = "224.0.0.192"
MULTICAST_PORT = 41282
FILES_GOAL = 200
STALL_GOAL_MS = wsb.STALL_GOAL_MS


def client_context():
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    return context


def say(**fields):
    """One progress line of the peer's side, read by the measuring side."""
    print("PEER " + json.dumps(fields), flush=True)


def short_error(e):
    """The error's kind and the start of its text: "SSLEOFError: EOF occurred in violation of ..."."""
    text = str(e)
    if "] " in text:
        text = text.split("] ", 1)[1]
    text = text.split(" (_ssl.c", 1)[0]
    return "%s: %s" % (type(e).__name__, text[:60]) if text else type(e).__name__


def raise_file_limit():
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))


# --- the peer's side (run inside the peer's namespace) ----------------------------------------------

def ask_info(host, port, source, timeout):
    """A fresh /info from source: answered (200 with the app's fingerprint) or not, and how long."""
    started = time.monotonic()
    result = {"answered": False, "status": None, "error": None}
    conn = http.client.HTTPSConnection(host, port, context=client_context(), timeout=timeout,
                                       source_address=(source, 0))
    try:
        conn.request("GET", INFO_PATH)
        answer = conn.getresponse()
        body = answer.read()
        result["status"] = answer.status
        result["answered"] = answer.status == 200 and "fingerprint" in json.loads(body or b"{}")
    except (OSError, ssl.SSLError, http.client.HTTPException, ValueError) as e:
        result["error"] = short_error(e)
    finally:
        conn.close()
    result["seconds"] = round(time.monotonic() - started, 2)
    print(json.dumps(result), flush=True)
    return 0


async def slow_bodies(host, port, count, interval, duration):
    """count connections that send a /hello head and then one body byte every interval seconds."""
    raise_file_limit()
    context = client_context()
    started = time.monotonic()
    head = ("POST %s HTTP/1.1\r\nHost: %s:%d\r\nContent-Type: application/json\r\nContent-Length: 65536\r\n"
            "Connection: keep-alive\r\n\r\n" % (HELLO_PATH, host, port)).encode()
    stats = {"handshaken": 0, "failed": 0, "closed_by_app": 0, "answers": {}, "closed_after": []}
    writers = []
    gate = asyncio.Semaphore(16)

    async def watch(reader, opened):
        first = b""
        try:
            while True:
                data = await reader.read(4096)
                if not data:
                    break
                if not first:
                    first = data.split(b"\r\n", 1)[0]
        except (OSError, ssl.SSLError):
            pass
        stats["closed_by_app"] += 1
        stats["closed_after"].append(round(time.monotonic() - opened, 1))
        key = first.decode(errors="replace") or "(no answer)"
        stats["answers"][key] = stats["answers"].get(key, 0) + 1

    async def one():
        async with gate:
            try:
                reader, writer = await asyncio.wait_for(
                    asyncio.open_connection(host, port, ssl=context, server_hostname="peer"), 15)
                writer.write(head)
                await writer.drain()
            except (OSError, ssl.SSLError, asyncio.TimeoutError, ConnectionError):
                stats["failed"] += 1
                return
        stats["handshaken"] += 1
        writers.append(writer)
        asyncio.ensure_future(watch(reader, time.monotonic()))

    await asyncio.gather(*(one() for _ in range(count)))
    say(event="opened", handshaken=stats["handshaken"], failed=stats["failed"],
        seconds=round(time.monotonic() - started, 1))
    while time.monotonic() - started < duration:
        await asyncio.sleep(min(interval, max(0.0, duration - (time.monotonic() - started))))
        if time.monotonic() - started >= duration:
            break
        for writer in writers:
            if not writer.is_closing():
                try:
                    writer.write(b" ")
                except (OSError, RuntimeError):
                    pass
        say(event="trickle", t=round(time.monotonic() - started, 1), closed_by_app=stats["closed_by_app"])
    closed = sorted(stats.pop("closed_after"))
    stats["closed_after_median_s"] = closed[len(closed) // 2] if closed else None
    stats["still_open"] = stats["handshaken"] - stats["closed_by_app"]
    for writer in writers:
        writer.close()
    say(event="done", **stats)
    return 0


async def many_addresses(host, port, sources, per_address, interval, duration):
    """per_address connections from each source address, each sending a /hello head and then one body
    byte every interval seconds; a connection that the app closes, refuses or fails is opened again
    at once, for duration seconds."""
    raise_file_limit()
    context = client_context()
    started = time.monotonic()
    head = ("POST %s HTTP/1.1\r\nHost: %s:%d\r\nContent-Type: application/json\r\nContent-Length: 65536\r\n"
            "\r\n" % (HELLO_PATH, host, port)).encode()
    stats = {"opened": 0, "failed": 0, "closed_by_app": 0, "open": 0, "most_open": 0}

    async def holder(source):
        while time.monotonic() - started < duration:
            try:
                reader, writer = await asyncio.wait_for(
                    asyncio.open_connection(host, port, ssl=context, server_hostname="peer", local_addr=(source, 0)),
                    15)
                writer.write(head)
                await writer.drain()
            except (OSError, ssl.SSLError, asyncio.TimeoutError, ConnectionError):
                stats["failed"] += 1
                # At once, but let the other holders run.
                await asyncio.sleep(0)
                continue
            stats["opened"] += 1
            stats["open"] += 1
            stats["most_open"] = max(stats["most_open"], stats["open"])
            next_byte = time.monotonic() + interval
            try:
                while time.monotonic() - started < duration:
                    wait = max(0.0, min(next_byte, started + duration) - time.monotonic())
                    try:
                        data = await asyncio.wait_for(reader.read(4096), wait)
                    except asyncio.TimeoutError:
                        if time.monotonic() >= next_byte:
                            writer.write(b" ")
                            await writer.drain()
                            next_byte += interval
                        continue
                    if not data:
                        stats["closed_by_app"] += 1
                        break
            except (OSError, ssl.SSLError, ConnectionError):
                stats["closed_by_app"] += 1
            finally:
                stats["open"] -= 1
                writer.transport.abort()

    async def report():
        while time.monotonic() - started < duration:
            await asyncio.sleep(5)
            say(event="tick", t=round(time.monotonic() - started, 1), **stats)

    tasks = [asyncio.ensure_future(holder(source)) for source in sources for _ in range(per_address)]
    ticker = asyncio.ensure_future(report())
    await asyncio.sleep(min(5.0, duration))
    say(event="opened", t=round(time.monotonic() - started, 1), **stats)
    await asyncio.gather(*tasks)
    ticker.cancel()
    say(event="done", seconds=round(time.monotonic() - started, 1), **stats)
    return 0


def make_certificate(folder):
    key, cert = os.path.join(folder, "key.pem"), os.path.join(folder, "cert.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "2", "-subj", "/CN=Hostile peer"], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    with open(cert) as f:
        der = ssl.PEM_cert_to_DER_cert(f.read())
    return key, cert, hashlib.sha1(der).hexdigest()


def send_hellos(host, port, count, fingerprint, ports, concurrency):
    """count /hello requests without a client certificate, over concurrency kept-alive connections."""
    statuses = {}
    lock = threading.Lock()
    jobs = queue.Queue()
    for i in range(count):
        jobs.put(i)

    def worker():
        conn = None
        while True:
            try:
                i = jobs.get_nowait()
            except queue.Empty:
                break
            body = json.dumps({"alias": "Hostile probe %d" % i, "deviceModel": "bench", "deviceType": "linux",
                               "fingerprint": fingerprint, "port": ports[i % len(ports)],
                               "version": PROTOCOL_VERSION}).encode()
            try:
                if conn is None:
                    conn = http.client.HTTPSConnection(host, port, context=client_context(), timeout=30)
                conn.request("POST", HELLO_PATH, body=body, headers={"Content-Type": "application/json"})
                answer = conn.getresponse()
                answer.read()
                status = answer.status
                if answer.will_close:
                    conn.close()
                    conn = None
            except (OSError, ssl.SSLError, http.client.HTTPException) as e:
                status = type(e).__name__
                if conn:
                    conn.close()
                conn = None
            with lock:
                statuses[status] = statuses.get(status, 0) + 1
        if conn:
            conn.close()

    threads = [threading.Thread(target=worker) for _ in range(concurrency)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return statuses


async def probe_targets(host, port, count, first_port, port_count, hold):
    """TLS servers on port_count ports that answer one byte per second; count hellos naming them;
    the servers stay for hold seconds after the last hello, then go."""
    raise_file_limit()
    folder = tempfile.mkdtemp(prefix="loomtide-hostile-")
    key, cert, fingerprint = make_certificate(folder)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    counts = {"accepted": 0, "open": 0, "most_open": 0}
    writers = set()

    async def trickle(reader, writer):
        counts["accepted"] += 1
        counts["open"] += 1
        counts["most_open"] = max(counts["most_open"], counts["open"])
        writers.add(writer)

        async def read_all():
            try:
                while await reader.read(4096):
                    pass
            except (OSError, ssl.SSLError, ConnectionError):
                pass
        reading = asyncio.ensure_future(read_all())
        try:
            answer = b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nX-Padding: "
            i = 0
            while not reading.done():
                writer.write(answer[i:i + 1] if i < len(answer) else b"a")
                await writer.drain()
                i += 1
                await asyncio.wait([reading], timeout=1.0)
        except (OSError, ssl.SSLError, ConnectionError, asyncio.CancelledError):
            pass
        finally:
            reading.cancel()
            counts["open"] -= 1
            writers.discard(writer)
            writer.transport.abort()

    servers = []
    ports = list(range(first_port, first_port + port_count))
    for p in ports:
        servers.append(await asyncio.start_server(trickle, PEER_ADDRESS, p, ssl=context, backlog=512))
    say(event="listening", ports=port_count, fingerprint=fingerprint)
    started = time.monotonic()
    loop = asyncio.get_running_loop()
    statuses = await loop.run_in_executor(None, send_hellos, host, port, count, fingerprint, ports, 6)
    say(event="hellos", statuses={str(k): v for k, v in statuses.items()}, seconds=round(time.monotonic() - started, 1),
        **counts)
    end = time.monotonic() + hold
    while time.monotonic() < end:
        await asyncio.sleep(min(5.0, max(0.0, end - time.monotonic())))
        say(event="holding", **counts)
    # The measuring side looks once more, then says when the targets may go.
    say(event="held", **counts)
    await asyncio.wait_for(loop.run_in_executor(None, sys.stdin.readline), 300)
    for server in servers:
        server.close()
    for writer in list(writers):
        writer.transport.abort()
    await asyncio.sleep(0.5)
    say(event="done", **counts)
    shutil.rmtree(folder, ignore_errors=True)
    return 0


def flood_multicast(group, port, count, size, seconds):
    """count datagrams of size bytes to the group, paced over seconds: announcements and exits with a
    huge fingerprint, and bytes that are not UTF-8, in turn."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 1)
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(PEER_ADDRESS))
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 4 << 20)
    sock.bind((PEER_ADDRESS, 0))
    started = time.monotonic()
    sent = errors = 0
    for i in range(count):
        kind = i % 3
        if kind == 2:
            datagram = b"\xff\xfe" + os.urandom(size - 2)
        else:
            tail = "|%d" % random.randint(1, 65535) if kind == 0 else "|exit"
            pad = size - len(PROTOCOL_VERSION) - 1 - len(tail)
            datagram = (PROTOCOL_VERSION + "|" + ("%040x" % random.getrandbits(160) * (pad // 40 + 1))[:pad]
                        + tail).encode()
        try:
            sock.sendto(datagram, (group, port))
            sent += 1
        except OSError:
            errors += 1
        due = started + seconds * (i + 1) / count
        pause = due - time.monotonic()
        if pause > 0:
            time.sleep(pause)
        if (i + 1) % 500 == 0:
            say(event="sent", sent=sent, errors=errors, t=round(time.monotonic() - started, 1))
    say(event="done", sent=sent, errors=errors, seconds=round(time.monotonic() - started, 1))
    return 0


# --- the measuring side ------------------------------------------------------------------------------

class Peer:
    """This script running one attack in the peer's namespace; its progress lines come as events."""

    def __init__(self, netns, work, name, args):
        self.log = open(os.path.join(work, "peer-%s.log" % name), "w")
        cmd = ["ip", "netns", "exec", netns, sys.executable, os.path.abspath(__file__)] + [str(a) for a in args]
        self.proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.PIPE,
                                     text=True, bufsize=1, start_new_session=True)
        self.events = queue.Queue()
        self.last = {}
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.log.write(line)
            self.log.flush()
            if line.startswith("PEER "):
                event = json.loads(line[5:])
                self.last[event["event"]] = event
                self.events.put(event)
        self.events.put(None)

    def next_event(self, timeout):
        try:
            return self.events.get(timeout=timeout)
        except queue.Empty:
            return {}

    def go(self):
        """Lets a waiting peer go on."""
        try:
            self.proc.stdin.write("go\n")
            self.proc.stdin.flush()
        except OSError:
            pass

    def stop(self):
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGTERM)
                self.proc.wait(10)
            except (OSError, subprocess.TimeoutExpired):
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
        self.log.close()


class HostileBench(wsb.Bench):
    PEER_SCRIPT = os.path.abspath(__file__)
    PEER_TIMEOUT = wsb.LONG

    def __init__(self, args):
        super().__init__(args, {})
        self.rows = []

    def start(self, name, prefs=None, history=None):
        super().start(name, prefs, history)
        # The other device: a second address on the peer's side of the link.
        e2e.run(["ip", "-n", self.hosts.names[1], "addr", "add", OTHER_ADDRESS + "/24", "dev", self.hosts.links[1]])
        self.pid = self.desk.app_proc.pid
        self.worst_stall = 0.0
        self.most_files = 0
        self.notes = []
        self.stall()

    def running(self):
        return self.desk.app_proc.poll() is None

    def files(self):
        try:
            return len(os.listdir("/proc/%d/fd" % self.pid))
        except OSError:
            return -1

    def sample(self):
        """Open files now and the longest stall since the last sample; both kept at their worst."""
        count = self.files()
        self.most_files = max(self.most_files, count)
        if self.running():
            try:
                self.worst_stall = max(self.worst_stall, self.stall())
            except e2e.StepFailed as e:
                self.notes.append("stall meter: %s" % e)
        return count

    def info(self, timeout=15):
        """A fresh /info from the other device's address."""
        out = self.in_peer("--info", APP_ADDRESS, self.port, OTHER_ADDRESS, timeout)
        answer = json.loads(out.splitlines()[-1])
        text = ("yes (%.2f s)" % answer["seconds"]) if answer["answered"] else "no (%s after %.2f s)" % (
            answer["error"] or "status %s" % answer["status"], answer["seconds"])
        return answer["answered"], text

    def watch(self, peer, until, every=1.0):
        """Samples until until(event) says so (or the peer ends); returns the event that ended it."""
        while True:
            event = peer.next_event(every)
            self.sample()
            if event is None:
                return None
            if event and until(event):
                return event

    def udp_counters(self):
        """The app namespace's UDP counters: datagrams delivered and dropped for a full buffer."""
        out = e2e.run(["ip", "netns", "exec", self.hosts.names[0], "cat", "/proc/net/snmp"]).stdout.decode()
        lines = [l.split() for l in out.splitlines() if l.startswith("Udp:")]
        table = dict(zip(lines[0][1:], (int(v) for v in lines[1][1:])))
        return table.get("InDatagrams", 0), table.get("RcvbufErrors", 0)

    def report(self, run, checks, peer_note):
        files_now = self.files()
        row = {"run": run, "running": self.running(), "files_most": self.most_files, "files_end": files_now,
               "stall": self.worst_stall, "checks": checks, "peer": peer_note, "notes": self.notes}
        self.rows.append(row)
        print("RESULT %s: app running %s; open files most %d, at the end %d%s; longest stall %.1f ms%s" % (
            run, "yes" if row["running"] else "NO", self.most_files, files_now,
            "" if self.most_files < FILES_GOAL else " (goal: under %d)" % FILES_GOAL, self.worst_stall,
            "" if self.worst_stall <= STALL_GOAL_MS else " (over %d ms)" % STALL_GOAL_MS), flush=True)
        for what, text in checks:
            print("RESULT %s: fresh /info from %s %s: %s" % (run, OTHER_ADDRESS, what, text), flush=True)
        print("RESULT %s: peer: %s" % (run, peer_note), flush=True)
        for note in self.notes:
            print("RESULT %s: note: %s" % (run, note), flush=True)

    # --- runs --------------------------------------------------------------------------------------
    def run_slowbody(self):
        a = self.args
        peer = None
        try:
            self.start("slowbody")
            checks = [("before", self.info()[1])]
            self.sample()
            peer = Peer(self.hosts.names[1], self.work, "slowbody",
                        ["--slowbody", APP_ADDRESS, self.port, a.slow_count, a.slow_interval, a.slow_seconds])
            opened = self.watch(peer, lambda e: e["event"] == "opened")
            if not opened:
                raise wsb.Failed("the slow peer ended early: see %s" % peer.log.name)
            checks.append(("with the %d connections open" % a.slow_count, self.info()[1]))
            self.watch(peer, lambda e: e["event"] == "trickle" and e["t"] >= a.slow_check)
            checks.append(("after %.0f s of trickle" % a.slow_check, self.info()[1]))
            done = self.watch(peer, lambda e: e["event"] == "done") or peer.last.get("done", {})
            peer.stop()
            time.sleep(3)
            self.sample()
            checks.append(("once the peer closed its connections", self.info()[1]))
            note = "%d handshaken, %d refused or failed; closed by the app %d (median after %s s), still open %d at " \
                   "%.0f s; answers %s" % (opened["handshaken"], opened["failed"], done.get("closed_by_app", -1),
                                           done.get("closed_after_median_s"), done.get("still_open", -1),
                                           a.slow_seconds, done.get("answers"))
            self.report("slowbody", checks, note)
        finally:
            if peer:
                peer.stop()
            self.stop()

    def run_probes(self):
        a = self.args
        peer = None
        try:
            self.start("probes")
            checks = []
            self.sample()
            peer = Peer(self.hosts.names[1], self.work, "probes",
                        ["--probes", APP_ADDRESS, self.port, a.probe_hellos, a.probe_first_port, a.probe_ports,
                         a.probe_hold])
            if not self.watch(peer, lambda e: e["event"] == "listening"):
                raise wsb.Failed("the probe targets did not start: see %s" % peer.log.name)
            hellos = self.watch(peer, lambda e: e["event"] == "hellos")
            if not hellos:
                raise wsb.Failed("the hellos did not end: see %s" % peer.log.name)
            during = self.files()
            checks.append(("right after the hellos (%d open files then)" % during, self.info()[1]))
            held = self.watch(peer, lambda e: e["event"] == "held") or {}
            held_files = self.files()
            checks.append(("after %d s more of trickle (%d open files then)" % (a.probe_hold, held_files),
                           self.info()[1]))
            peer.go()
            self.watch(peer, lambda e: e["event"] == "done")
            peer.stop()
            for _ in range(a.probe_after):
                time.sleep(1)
                self.sample()
            checks.append(("%d s after the targets went (%d open files)" % (a.probe_after, self.files()),
                           self.info()[1]))
            note = "%d hellos in %.1f s, statuses %s; the app's probes: %d connections, %d at most at once, %d " \
                   "open at the end of the hold" % (a.probe_hellos, hellos["seconds"], hellos["statuses"],
                                                         peer.last.get("done", {}).get("accepted", -1),
                                                         peer.last.get("done", {}).get("most_open", -1),
                                                         held.get("open", -1))
            self.report("probes", checks, note)
        finally:
            if peer:
                peer.stop()
            self.stop()

    def run_mcastflood(self):
        a = self.args
        peer = None
        try:
            self.start("mcastflood", prefs={"multicast_scan": True})
            e2e.wait_until("the app's multicast listener", lambda: self.listening_udp(a.mcast_port), timeout=60)
            self.settle()
            self.stall()
            checks = [("before", self.info()[1])]
            delivered0, dropped0 = self.udp_counters()
            peer = Peer(self.hosts.names[1], self.work, "mcastflood",
                        ["--mcast", a.mcast_group, a.mcast_port, a.mcast_count, a.mcast_size, a.mcast_seconds])
            done = self.watch(peer, lambda e: e["event"] == "done") or {}
            checks.append(("right after the flood", self.info()[1]))
            for _ in range(5):
                time.sleep(1)
                self.sample()
            delivered, dropped = self.udp_counters()
            note = "%s of %d datagrams sent in %s s; the app's namespace took in %d UDP datagrams, dropped %d for a " \
                   "full buffer" % (done.get("sent"), a.mcast_count, done.get("seconds"), delivered - delivered0,
                                    dropped - dropped0)
            self.report("mcastflood", checks, note)
        finally:
            if peer:
                peer.stop()
            self.stop()

    def cpu_seconds(self):
        """User and system time of all the app's threads so far."""
        try:
            with open("/proc/%d/stat" % self.pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
        except (OSError, IndexError, ValueError):
            return float("nan")

    def run_manyaddr(self, count, per_address=None, run=None):
        a = self.args
        peer = None
        per_address = per_address or a.many_per_address
        run = run or "manyaddr%d" % count
        within = 1.0 if per_address == 1 else 5.0
        try:
            self.start(run)
            if per_address == 1:
                sources = ["%s.%d.%d" % (ONE_NET, 1 + i // 250, 1 + i % 250) for i in range(count)]
                e2e.run(["ip", "-n", self.hosts.names[0], "route", "add", ONE_NET + ".0.0/16", "dev",
                         self.hosts.links[0]])
                batch = "".join("addr add %s/16 dev %s\n" % (source, self.hosts.links[1]) for source in sources)
                subprocess.run(["ip", "-n", self.hosts.names[1], "-batch", "-"], input=batch.encode(), check=True)
            else:
                sources = ["192.168.77.%d" % (MANY_FIRST_HOST + i) for i in range(count)]
                for source in sources:
                    e2e.run(["ip", "-n", self.hosts.names[1], "addr", "add", source + "/24", "dev",
                             self.hosts.links[1]])
            checks = [("before", self.info()[1])]
            self.sample()
            peer = Peer(self.hosts.names[1], self.work, run,
                        ["--manyaddr", APP_ADDRESS, self.port, ",".join(sources), per_address,
                         a.many_interval, a.many_seconds + 10])
            opened = self.watch(peer, lambda e: e["event"] == "opened")
            if not opened:
                raise wsb.Failed("the hostile host ended early: see %s" % peer.log.name)
            started = time.monotonic()
            cpu_started = self.cpu_seconds()
            answered, seconds = 0, []
            for i in range(int(a.many_seconds // 10)):
                due = started + 10 * (i + 1)
                while time.monotonic() < due:
                    peer.next_event(max(0.0, min(1.0, due - time.monotonic())))
                    self.sample()
                ok, text = self.info(timeout=5)
                answered += ok
                checks.append(("at %d s of the attack" % (10 * (i + 1)), text))
                if ok:
                    seconds.append(float(text.split("(")[1].split(" ")[0]))
            cpu = (self.cpu_seconds() - cpu_started) / (time.monotonic() - started) * 100
            self.sample()
            tick = peer.last.get("tick", {})
            peer.stop()
            seconds.sort()
            summary = "%d of %d answered, %d within %.0f s" % (answered, len(checks) - 1,
                                                               sum(1 for s in seconds if s <= within), within)
            if seconds:
                summary += ", %.2f s median, %.2f s at most" % (seconds[len(seconds) // 2], seconds[-1])
            checks.append(("during the attack, in all", summary))
            note = "%d addresses x %d connections; by %.0f s: %d opened, %d closed by the app, %d refused or " \
                   "failed, %d open (%d at most); the app's CPU over the attack %.0f%% of one core" % (
                       count, per_address, tick.get("t", 0), tick.get("opened", -1), tick.get("closed_by_app", -1),
                       tick.get("failed", -1), tick.get("open", -1), tick.get("most_open", -1), cpu)
            self.report(run, checks, note)
        finally:
            if peer:
                peer.stop()
            self.stop()

    def listening_udp(self, port):
        out = e2e.run(["ip", "netns", "exec", self.hosts.names[0], "ss", "-lunp"]).stdout.decode()
        return (":%d " % port) in out

    def main(self):
        runs = {"slowbody": self.run_slowbody, "probes": self.run_probes, "mcastflood": self.run_mcastflood}
        for count in (int(c) for c in self.args.many_addresses.split(",")):
            runs["manyaddr%d" % count] = lambda count=count: self.run_manyaddr(count)
        runs["oneaddr"] = lambda: self.run_manyaddr(self.args.one_addresses, 1, "oneaddr%d" % self.args.one_addresses)
        names = []
        for name in self.args.only.split(","):
            names += [n for n in runs if n.startswith("manyaddr")] if name == "manyaddr" else [name]
        status = 0
        for name in names:
            print("== %s" % name, flush=True)
            try:
                runs[name]()
            except (wsb.Failed, e2e.StepFailed) as e:
                print("FAILED %s: %s" % (name, e), flush=True)
                status = 1
        print("\nhostile peer (goal: /info answered, fewer than %d open files, no stall over %d ms)" % (
            FILES_GOAL, STALL_GOAL_MS))
        print("  %-11s %-8s %-22s %-15s %s" % ("run", "running", "open files most/end", "longest stall",
                                               "fresh /info from the other address"))
        for row in self.rows:
            print("  %-11s %-8s %-22s %-15s %s" % (
                row["run"], "yes" if row["running"] else "NO", "%d / %d" % (row["files_most"], row["files_end"]),
                "%.1f ms" % row["stall"], "; ".join("%s: %s" % c for c in row["checks"])))
        load = os.getloadavg()
        print("  (load average %.1f %.1f %.1f: stall figures are noisy while other work runs)" % load)
        return status


def main():
    mode = sys.argv[1] if len(sys.argv) > 1 else ""
    if mode == "--info":
        host, port, source, timeout = sys.argv[2:6]
        return ask_info(host, int(port), source, float(timeout))
    if mode == "--slowbody":
        host, port, count, interval, seconds = sys.argv[2:7]
        return asyncio.run(slow_bodies(host, int(port), int(count), float(interval), float(seconds)))
    if mode == "--probes":
        host, port, count, first, ports, hold = sys.argv[2:8]
        return asyncio.run(probe_targets(host, int(port), int(count), int(first), int(ports), float(hold)))
    if mode == "--manyaddr":
        host, port, sources, per_address, interval, seconds = sys.argv[2:8]
        return asyncio.run(many_addresses(host, int(port), sources.split(","), int(per_address), float(interval),
                                          float(seconds)))
    if mode == "--mcast":
        group, port, count, size, seconds = sys.argv[2:7]
        return flood_multicast(group, int(port), int(count), int(size), float(seconds))

    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.environ.get("LOOMTIDE_BUILD_DIR", os.path.join(wsb.ROOT, "build")))
    parser.add_argument("--only", default="slowbody,probes,mcastflood,manyaddr,oneaddr")
    parser.add_argument("--keep", action="store_true", help="keep each run's folder (logs, data folders)")
    parser.add_argument("--memory-limit", type=float, default=4.0, help="the app's address-space limit in GiB (0: none)")
    parser.add_argument("--slow-count", type=int, default=300)
    parser.add_argument("--slow-interval", type=float, default=10.0, help="seconds between body bytes")
    parser.add_argument("--slow-check", type=float, default=60.0, help="when, in trickle time, /info is asked again")
    parser.add_argument("--slow-seconds", type=float, default=75.0, help="how long the peer trickles")
    parser.add_argument("--probe-hellos", type=int, default=1500)
    parser.add_argument("--probe-ports", type=int, default=200)
    parser.add_argument("--probe-first-port", type=int, default=42000)
    parser.add_argument("--probe-hold", type=int, default=30, help="seconds the targets stay after the last hello")
    parser.add_argument("--probe-after", type=int, default=10, help="seconds measured after the targets went")
    parser.add_argument("--many-addresses", default="10,50", help="runs of manyaddr: the hostile host's addresses")
    parser.add_argument("--many-per-address", type=int, default=32)
    parser.add_argument("--one-addresses", type=int, default=300, help="the oneaddr run's addresses")
    parser.add_argument("--many-interval", type=float, default=5.0, help="seconds between body bytes")
    parser.add_argument("--many-seconds", type=float, default=90.0, help="how long /info is asked, every 10 s")
    parser.add_argument("--mcast-group", default=MULTICAST_GROUP)
    parser.add_argument("--mcast-port", type=int, default=MULTICAST_PORT)
    parser.add_argument("--mcast-count", type=int, default=3000)
    parser.add_argument("--mcast-size", type=int, default=60000)
    parser.add_argument("--mcast-seconds", type=float, default=30.0, help="the flood's length")
    args = parser.parse_args()
    if not wsb.ready_to_run("hostile_server_bench", args, ["ss", "openssl"]):
        return 1
    return HostileBench(args).main()


if __name__ == "__main__":
    sys.exit(main())
