#!/usr/bin/env python3
"""JSON from a hostile device on the LAN: nested as deep, or one object as wide, as a body or an answer
may be. The real app under Xvfb in one network namespace, the device (this script) in another, as in
hostile_server_bench.py, whose other address asks for a fresh /info after each attack.

    hostile_json_bench.py [--build DIR] [--keep]
        [--only deeppaste,deepanswer,widehello,widenotify,widepaste,toppaste,shallowpaste,boundpaste,manypaste]

Run as root inside a network namespace: scripts/bench hostile_json_bench [ARGS].

Runs (each with a fresh app and data folder; the device is never paired):
  deeppaste   /paste with {"pairId":[[[...]]],"files":{}}, 520,000 levels in 1 MiB, 5 times.
  deepanswer  a /hello naming the device's own port and certificate fingerprint, without a client
              certificate, so that the app proves the claim by asking /info; the device answers with a
              900 KB record whose alias is 450,000 levels deep. 3 times.
  widehello   /hello with the widest object a body of 64 KB holds (the record and about 5,000 members
              nobody reads), 200 times.
  widenotify  the same object shape to /notify, 15 times (the route shares the paste budget).
  widepaste   /paste with one object of about 100,000 members in 1 MiB, 15 times.
  toppaste    /paste with 1 MiB of top-level nesting ([[[...]]]), 15 times.
  shallowpaste  /paste with the largest allowed body that is not nested: a 1 MiB inline text, 15 times.
  boundpaste  /paste with 1 MiB of lists nested as deep as the parse admits, side by side, 15 times.
  manypaste   /paste with a list of half a million numbers in 1 MiB, 15 times.

For every run it prints whether the app still runs, the window's longest stall (the test hooks'
"stall" request), whether a fresh /info from the other address is answered, and the device's answers.
Goal: the app up and answering, no stall over 100 ms. It prints figures and asserts nothing; other
work on the machine makes the stall figures noisy.
"""

import argparse
import asyncio
import collections
import http.client
import json
import os
import shutil
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import queue

import hostile_server_bench as hsb  # the app, namespaces, other address and meters of the server bench

wsb = hsb.wsb
e2e = hsb.e2e

APP_ADDRESS = hsb.APP_ADDRESS
PEER_ADDRESS = hsb.PEER_ADDRESS
OTHER_ADDRESS = hsb.OTHER_ADDRESS
STALL_GOAL_MS = hsb.STALL_GOAL_MS
SMALL_LIMIT = 65536
PASTE_LIMIT = 1024 * 1024
ANSWER_PORT = 43000
say = hsb.say


# --- bodies ----------------------------------------------------------------------------------------

def nested(before, open_, inner, close, after, size):
    """before, then open_ repeated, inner, close as often, then after: as many levels as size bytes hold."""
    levels = (size - len(before) - len(inner) - len(after)) // (len(open_) + len(close))
    return before + open_ * levels + inner + close * levels + after, levels


def widened(members, size, count=None):
    """An object of the record's own members and then members nobody reads, up to count of them or as
    many as size bytes hold."""
    parts = ["{" + members]
    length = len(parts[0]) + 1
    i = 0
    while count is None or i < count:
        member = ',"w%d":%d' % (i, i % 10)
        if length + len(member) > size:
            break
        parts.append(member)
        length += len(member)
        i += 1
    return ("".join(parts) + "}").encode(), i


def record_members(route):
    if route == "hello":
        return '"alias":"Wide device","deviceType":"linux","fingerprint":"%s","port":5000,"version":"L10"' % (
            "ab" * 20)
    if route == "notify":
        return '"pairId":"nobody","code":1'
    return '"pairId":"nobody","files":{}'


def body_of(route, kind):
    """The body and a description of its shape."""
    limit = PASTE_LIMIT if route == "paste" else SMALL_LIMIT
    if kind == "deepfield":
        text, levels = nested('{"pairId":', "[", "", "]", ',"files":{}}', limit - 64)
        return text.encode(), "%d levels inside pairId, %d bytes" % (levels, len(text))
    if kind == "top":
        text, levels = nested("", "[", "", "]", "", limit - 64)
        return text.encode(), "%d levels at the top, %d bytes" % (levels, len(text))
    if kind == "shallow":
        text = "x" * (limit - 200)
        data = ('{"pairId":"nobody","textId":"t","files":{"t":{"id":"t","fileName":"txt","size":0,'
                '"fileType":"text/plain","preview":"%s"}}}' % text).encode()
        return data, "a %d-byte inline text, %d bytes" % (len(text), len(data))
    if kind == "bound":
        # The record's object, a list, then lists nested to the parse's bound (67 levels), side by side.
        unit = "[" * 65 + "]" * 65 + ","
        count = (limit - 200) // len(unit)
        data = ('{"pairId":"nobody","files":{},"d":[' + unit * count + '0]}').encode()
        return data, "%d values nested to the bound side by side, %d bytes" % (count, len(data))
    if kind == "many":
        count = (limit - 200) // 2
        data = ('{"pairId":"nobody","files":{},"d":[' + "0," * count + '0]}').encode()
        return data, "a list of %d numbers, %d bytes" % (count + 1, len(data))
    if kind == "wide":
        data, members = widened(record_members(route), limit - 64, 100000 if route == "paste" else None)
        return data, "%d members, %d bytes" % (members, len(data))
    raise ValueError(kind)


# --- the device's side (run inside the peer's namespace) --------------------------------------------

def post(host, port, route, body):
    conn = http.client.HTTPSConnection(host, port, context=hsb.client_context(), timeout=120)
    started = time.monotonic()
    try:
        conn.request("POST", "/corvel/vantor/" + route, body=body, headers={"Content-Type": "application/json"})
        answer = conn.getresponse()
        answer.read()
        status = answer.status
    except (OSError, ssl.SSLError, http.client.HTTPException) as e:
        status = hsb.short_error(e)
    finally:
        conn.close()
    return status, time.monotonic() - started


def send_bodies(host, port, route, kind, count):
    body, shape = body_of(route, kind)
    say(event="body", shape=shape)
    statuses = collections.Counter()
    slowest = 0.0
    for _ in range(count):
        status, seconds = post(host, port, route, body)
        statuses[str(status)] += 1
        slowest = max(slowest, seconds)
        say(event="answer", status=str(status), seconds=round(seconds, 3))
    say(event="done", statuses=dict(statuses), slowest_s=round(slowest, 3))
    return 0


async def deep_answers(host, port, count, levels):
    """A TLS server that answers every request with a record nested levels deep in its alias; count
    hellos that name its port and its certificate's fingerprint."""
    folder = tempfile.mkdtemp(prefix="loomtide-json-")
    key, cert, fingerprint = hsb.make_certificate(folder)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    record = ('{"alias":' + "[" * levels + "]" * levels + ',"deviceType":"linux","fingerprint":"%s","port":%d,'
              '"version":"L10"}' % (fingerprint, ANSWER_PORT)).encode()
    answer = (b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: %d\r\n\r\n"
              % len(record)) + record
    counts = {"asked": 0, "answered": 0}

    async def serve(reader, writer):
        counts["asked"] += 1
        try:
            head = b""
            while b"\r\n\r\n" not in head:
                data = await reader.read(4096)
                if not data:
                    return
                head += data
            writer.write(answer)
            await writer.drain()
            # Closing waits until the whole answer went out; an abort would drop what is still buffered.
            writer.close()
            await asyncio.wait_for(writer.wait_closed(), 30)
            counts["answered"] += 1
        except (OSError, ssl.SSLError, ConnectionError, asyncio.TimeoutError):
            pass
        finally:
            writer.transport.abort()

    server = await asyncio.start_server(serve, PEER_ADDRESS, ANSWER_PORT, ssl=context)
    say(event="listening", fingerprint=fingerprint, record_bytes=len(record))
    hello = json.dumps({"alias": "Deep answers", "deviceModel": "bench", "deviceType": "linux",
                        "fingerprint": fingerprint, "port": ANSWER_PORT, "version": "L10"}).encode()
    loop = asyncio.get_running_loop()
    statuses = collections.Counter()
    for _ in range(count):
        asked = counts["answered"]
        status, seconds = await loop.run_in_executor(None, post, host, port, "hello", hello)
        statuses[str(status)] += 1
        # The app may ask after it answered: wait for its /info to have been answered.
        for _ in range(50):
            if counts["answered"] > asked:
                break
            await asyncio.sleep(0.1)
        await asyncio.sleep(1.0)
        say(event="answer", status=str(status), seconds=round(seconds, 3), **counts)
    server.close()
    say(event="done", statuses=dict(statuses), **counts)
    shutil.rmtree(folder, ignore_errors=True)
    return 0


# --- the measuring side ------------------------------------------------------------------------------

class Device(hsb.Peer):
    """This script running one attack in the device's namespace; its progress lines come as events."""

    def __init__(self, netns, work, name, args):
        self.log = open(os.path.join(work, "device-%s.log" % name), "w")
        cmd = ["ip", "netns", "exec", netns, sys.executable, os.path.abspath(__file__)] + [str(a) for a in args]
        self.proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.PIPE,
                                     text=True, bufsize=1, start_new_session=True)
        self.events = queue.Queue()
        self.last = {}
        threading.Thread(target=self._read, daemon=True).start()


RUNS = {
    # name: (the device's arguments after host and port, what the run does)
    "deeppaste": (["--bodies", "paste", "deepfield", 5], "/paste, a field nested 520,000 deep, 5 times"),
    "deepanswer": (["--deepanswer", 3, 450000], "/hello, then /info answered 450,000 deep, 3 times"),
    "widehello": (["--bodies", "hello", "wide", 200], "/hello, the widest 64 KB object, 200 times"),
    "widenotify": (["--bodies", "notify", "wide", 15], "/notify, the widest 64 KB object, 15 times"),
    "widepaste": (["--bodies", "paste", "wide", 15], "/paste, about 100,000 members in 1 MiB, 15 times"),
    "toppaste": (["--bodies", "paste", "top", 15], "/paste, 1 MiB nested at the top, 15 times"),
    "shallowpaste": (["--bodies", "paste", "shallow", 15], "/paste, a 1 MiB inline text, 15 times"),
    "boundpaste": (["--bodies", "paste", "bound", 15], "/paste, 1 MiB nested up to the bound, 15 times"),
    "manypaste": (["--bodies", "paste", "many", 15], "/paste, a list of half a million numbers, 15 times"),
}


class JsonBench(hsb.HostileBench):
    PEER_SCRIPT = os.path.abspath(__file__)

    def run_attack(self, name):
        args, what = RUNS[name]
        device = None
        try:
            self.start(name)
            checks = [("before", self.info()[1])]
            self.sample()
            mode, rest = args[0], args[1:]
            device = Device(self.hosts.names[1], self.work, name, [mode, APP_ADDRESS, self.port] + rest)
            done = self.watch(device, lambda e: e["event"] == "done") or device.last.get("done", {})
            device.stop()
            # What the last request started has ended, or the app has.
            for _ in range(3):
                time.sleep(1)
                self.sample()
            if self.running():
                checks.append(("after the attack", self.info()[1]))
            else:
                code = self.desk.app_proc.poll()
                checks.append(("after the attack", "no: the app ended (%s)" % (
                    "signal %d" % -code if code < 0 else "code %d" % code)))
            shape = device.last.get("body", {}).get("shape") or "record of %s bytes" % device.last.get(
                "listening", {}).get("record_bytes")
            note = "%s (%s); answers %s" % (what, shape, done.get("statuses"))
            if "asked" in done:
                note += "; the app asked /info %d times, answered %d" % (done["asked"], done["answered"])
            if "slowest_s" in done:
                note += "; slowest answer %.2f s" % done["slowest_s"]
            self.report(name, checks, note)
        finally:
            if device:
                device.stop()
            self.stop()

    def main(self):
        status = 0
        for name in self.args.only.split(","):
            print("== %s" % name, flush=True)
            try:
                self.run_attack(name)
            except (wsb.Failed, e2e.StepFailed) as e:
                print("FAILED %s: %s" % (name, e), flush=True)
                status = 1
        print("\nhostile JSON (goal: the app up, /info answered, no stall over %d ms)" % STALL_GOAL_MS)
        print("  %-12s %-8s %-15s %s" % ("run", "running", "longest stall", "fresh /info from the other address"))
        for row in self.rows:
            stall = "%.1f ms" % row["stall"] if row["running"] else "- (ended)"
            print("  %-12s %-8s %-15s %s" % (row["run"], "yes" if row["running"] else "NO", stall,
                                             "; ".join("%s: %s" % c for c in row["checks"])))
            print("  %-12s %s" % ("", row["peer"]))
        load = os.getloadavg()
        print("  (load average %.1f %.1f %.1f: stall figures are noisy while other work runs)" % load)
        return status


def main():
    mode = sys.argv[1] if len(sys.argv) > 1 else ""
    if mode == "--info":
        host, port, source, timeout = sys.argv[2:6]
        return hsb.ask_info(host, int(port), source, float(timeout))
    if mode == "--bodies":
        host, port, route, kind, count = sys.argv[2:7]
        return send_bodies(host, int(port), route, kind, int(count))
    if mode == "--deepanswer":
        host, port, count, levels = sys.argv[2:6]
        return asyncio.run(deep_answers(host, int(port), int(count), int(levels)))

    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.environ.get("LOOMTIDE_BUILD_DIR", os.path.join(wsb.ROOT, "build")))
    parser.add_argument("--only", default=",".join(RUNS))
    parser.add_argument("--keep", action="store_true", help="keep each run's folder (logs, data folders)")
    parser.add_argument("--memory-limit", type=float, default=4.0, help="the app's address-space limit in GiB (0: none)")
    args = parser.parse_args()
    unknown = [n for n in args.only.split(",") if n not in RUNS]
    if unknown:
        parser.error("unknown runs: %s" % ", ".join(unknown))
    if not wsb.ready_to_run("hostile_json_bench", args, ["openssl"]):
        return 1
    return JsonBench(args).main()


if __name__ == "__main__":
    sys.exit(main())
