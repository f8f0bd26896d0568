#!/usr/bin/env python3
"""How long a hostile peer can hold up the window: the real app under Xvfb in one network namespace,
the peer (the headless node and this script's own requests) in another, joined by a veth pair.

    window_stall_bench.py [--build DIR] [--data DIR] [--only hello,thumbs,push] [--keep]

Run as root inside a network namespace: scripts/bench window_stall_bench [ARGS]. Nothing else reads
the app's clipboard. For every step it prints the window's longest event-loop stall, as the app's
test hooks measure it (a timer on the GUI thread that measures its own lateness, request "stall"),
and where the step waits for something to show, how long that took. Goal: no stall over 100 ms.
It prints figures and asserts nothing about time; a step that cannot be done ends the run with the
reason.

Runs (each with a fresh app and data folder):
  hello   150 unauthenticated /hello requests with 60 KB aliases; then opening "Network log & info";
          then, with the page open, 40 more.
  thumbs  a received 10 MB PNG of 60000 x 60000 pixels newest in the history beside three small
          images; opening History until every thumbnail or broken icon shows, twice (each visit
          loads them anew).
  push    paired with the node: ten 900 KB texts pasted inline, then opening History; a 5600 x 5600
          PNG pushed, then copied from its history row; a 100 MB text pushed.

The generated images and texts are kept in --data (default BUILD/bench-data) for the next run.
"""

import argparse
import concurrent.futures
import http.client
import json
import os
import queue
import re
import shutil
import signal
import ssl
import struct
import subprocess
import sys
import tempfile
import threading
import time
import uuid
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "app"))
import two_desktops_e2e as e2e  # noqa: E402  the desktops, namespaces and hooks of the app's end-to-end test

# What the history rows show for an image: the thumbnail (counted once its fade-in began) and the
# broken-image icon. Change here (or by --thumb-name / --broken-name) when the rows name them anew.
THUMBNAIL_NAMES = ["historyRowImage"]
BROKEN_NAMES = ["historyRowImageError"]
ROW_NAME = "historyRowTile"

# A frozen window answers late; every wait of a measured step allows this long.
LONG = 900.0
APP_ADDRESS = "192.168.77.1"
PEER_ADDRESS = "192.168.77.2"
STALL_GOAL_MS = 100.0

# The whole bench may take long: the end-to-end helpers' own total limit does not apply.
e2e.TOTAL_TIMEOUT = 24 * 3600.0
e2e.STEP_TIMEOUT = 60.0


class Failed(Exception):
    pass


# --- data -----------------------------------------------------------------------------------------

def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xffffffff)


def png_file(width, height, idat):
    out = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    for start in range(0, len(idat), 1 << 20):
        out += png_chunk(b"IDAT", idat[start:start + (1 << 20)])
    return out + png_chunk(b"IEND", b"")


def black_png(width, height):
    """An RGB PNG of black rows, deflated as tightly as zlib can: a 60000 x 60000 picture in 10 MB.
    Made from one compressed block of rows repeated (a full flush makes each block stand alone)."""
    rows_per_block = 100
    assert height % rows_per_block == 0
    block = b"\x00" * ((width * 3 + 1) * rows_per_block)
    c = zlib.compressobj(9)
    first = c.compress(block) + c.flush(zlib.Z_FULL_FLUSH)
    middle = c.compress(block) + c.flush(zlib.Z_FULL_FLUSH)
    if middle != c.compress(block) + c.flush(zlib.Z_FULL_FLUSH):
        raise Failed("zlib does not repeat a flushed block")
    last = c.compress(block) + c.flush()
    blocks = height // rows_per_block
    total = len(block) * blocks
    # Adler-32 of zeros only: a stays 1, b adds 1 per byte.
    adler = ((total % 65521) << 16) | 1
    idat = first + middle * (blocks - 2) + last[:-4] + struct.pack(">I", adler)
    return png_file(width, height, idat)


def pattern_png(width, height):
    """An RGB PNG of soft noise (16 levels per channel), compressed about as well as a photo."""
    table = bytes(112 + (b & 15) for b in range(256))
    row_len = width * 3
    raw = b"".join(b"\x00" + os.urandom(row_len).translate(table) for _ in range(height))
    return png_file(width, height, zlib.compress(raw, 6))


def ensure(path, make):
    if not os.path.exists(path):
        print("making %s" % os.path.basename(path), flush=True)
        data = make()
        with open(path + ".part", "wb") as f:
            f.write(data)
        os.replace(path + ".part", path)
    return path


def text_of(size):
    line = "The quick brown fox jumps over the lazy dog; 0123456789 \u00e9\u00e8 \u4e2d\u6587.\n"
    data = (line * (size // len(line.encode()) + 1)).encode()[:size]
    return data.decode("utf-8", errors="ignore")


def make_data(folder):
    os.makedirs(folder, exist_ok=True)
    return {
        "huge": ensure(os.path.join(folder, "black-60000x60000.png"), lambda: black_png(60000, 60000)),
        "big": ensure(os.path.join(folder, "noise-5600x5600.png"), lambda: pattern_png(5600, 5600)),
        "small": [ensure(os.path.join(folder, "noise-%d.png" % w), lambda w=w: pattern_png(w, w * 3 // 4))
                  for w in (640, 800, 1024)],
        "text": ensure(os.path.join(folder, "text-100MiB.txt"), lambda: text_of(100 << 20).encode()),
    }


# --- the peer's own requests (run inside the peer's namespace by this script) -----------------------

def https(host, port):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    return http.client.HTTPSConnection(host, port, context=context, timeout=LONG)


def post(host, port, route, body):
    conn = https(host, port)
    try:
        conn.request("POST", "/corvel/vantor/" + route, body=body, headers={"Content-Type": "application/json"})
        answer = conn.getresponse()
        answer.read()
        return answer.status
    finally:
        conn.close()


def flood_hello(host, port, count, alias_bytes, start):
    """count /hello requests, six at a time, each from another made-up device with a long alias."""
    def one(i):
        body = {"alias": ("Hostile peer %d " % (start + i)) + "x" * alias_bytes, "deviceModel": "bench",
                "deviceType": "linux", "fingerprint": uuid.uuid4().hex + uuid.uuid4().hex,
                "port": 50000 + start + i, "version": "L10"}
        data = json.dumps(body).encode()
        if len(data) > 65536:
            raise Failed("a hello body of %d bytes would be refused" % len(data))
        return post(host, port, "hello", data)
    with concurrent.futures.ThreadPoolExecutor(6) as pool:
        statuses = list(pool.map(one, range(count)))
    print("statuses %s" % sorted(set(statuses)))
    return 0 if all(s == 200 for s in statuses) else 1


def paste_inline(host, port, pair_id, count, size):
    """count pastes of a text of size bytes carried inside the paste request."""
    statuses = []
    for i in range(count):
        text = ("Paste %d: " % i) + text_of(size)
        body = {"pairId": pair_id, "textId": "t", "files": {"t": {
            "id": "t", "fileName": "clipboard.txt", "fileType": "text/plain", "size": len(text.encode()),
            "preview": text}}}
        statuses.append(post(host, port, "paste", json.dumps(body, ensure_ascii=False).encode()))
    print("statuses %s" % statuses)
    return 0 if all(s == 204 for s in statuses) else 1


# --- the measuring side ------------------------------------------------------------------------------

class Node:
    """The headless node in the peer's namespace, driven by its command lines."""

    def __init__(self, netns, binary, work):
        self.data = os.path.join(work, "node")
        os.makedirs(self.data, exist_ok=True)
        env = dict(os.environ, LOOMTIDE_IN_TEST_NAMESPACE="1")
        self.log = open(os.path.join(work, "node.log"), "w")
        self.proc = subprocess.Popen(["ip", "netns", "exec", netns, binary, "--data", self.data, "--alias",
                                      "Bench peer", "--multicast_scan", "false", "--mdns_scan", "false"],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     env=env, start_new_session=True, text=True, bufsize=1)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        try:
            self.wait(r"^ready port=", LONG)
        except Failed:
            self.stop()
            raise

    def _read(self):
        for line in self.proc.stdout:
            self.log.write(line)
            self.log.flush()
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def wait(self, pattern, timeout):
        deadline = time.monotonic() + timeout
        seen = []
        while True:
            try:
                line = self.lines.get(timeout=max(0.1, deadline - time.monotonic()))
            except queue.Empty:
                line = ""
            if line is None:
                raise Failed("the node ended while waiting for %r" % pattern)
            if line:
                seen.append(line)
                if line.startswith("error:"):
                    raise Failed("the node: %s" % line)
                if re.search(pattern, line):
                    return line, seen
            if time.monotonic() > deadline:
                raise Failed("the node did not print %r within %.0f s" % (pattern, timeout))

    def command(self, line, until, timeout=60):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()
        return self.wait(until, timeout)

    def stop(self):
        if self.proc.poll() is None:
            try:
                self.proc.stdin.write("quit\n")
                self.proc.stdin.flush()
                self.proc.wait(10)
            except (OSError, subprocess.TimeoutExpired):
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
        self.log.close()


class Bench:
    TABS = ["clipboardTab", "historyTab", "devicesTab", "settingsTab", "aboutTab"]

    def __init__(self, args, data):
        self.args = args
        self.data = data
        self.app = os.path.join(args.build, "src", "loomtide")
        self.node_binary = os.path.join(args.build, "src", "loomtide-node")
        self.results = []

    # --- one run: namespaces, display, app --------------------------------------------------------
    def start(self, name, prefs=None, history=None):
        self.work = tempfile.mkdtemp(prefix="loomtide-stall-%s-" % name)
        self.hosts = e2e.Hosts()
        self.desk = e2e.Desktop("app", self.hosts.names[0], self.work, self.app)
        self.node = None
        self.hosts.make()
        self.desk.start_display()
        base = {"version": 3, "welcome_completed": True, "alias": "Bench desk", "multicast_scan": False,
                "mdns_scan": False, "full_net_scan": False}
        base.update(prefs or {})
        if history:
            folder = os.path.join(os.path.dirname(self.desk.prefs), "History")
            os.makedirs(folder, exist_ok=True)
            entries = []
            for entry, source in history:
                if source:
                    shutil.copy(source, os.path.join(folder, entry["imageFile"]))
                entries.append(json.dumps(entry))
            base["history"] = entries
        self.desk.start_app("bench-desk", base)
        try:
            # Under memory pressure the app goes first, not the machine's other work.
            with open("/proc/%d/oom_score_adj" % self.desk.app_proc.pid, "w") as f:
                f.write("1000")
        except OSError:
            pass
        # A busy machine starts the app slowly.
        e2e.wait_until("the app's window and hooks", lambda: self.desk.window()["visible"], timeout=LONG)
        self.desk.wait_shown("the home page", "clipboardTab", timeout=LONG)
        found = e2e.wait_until("the app's server", lambda: re.search(r"Server started\. \(Port: (\d+)",
                                                                      self.desk.log()), timeout=LONG)
        self.port = int(found.group(1))
        self.settle()

    def stop(self):
        if self.node:
            self.node.stop()
        self.desk.stop()
        self.hosts.remove()
        if self.args.keep:
            print("kept %s" % self.work)
        else:
            shutil.rmtree(self.work, ignore_errors=True)

    # The script that runs in the peer's namespace: a bench built on this one names its own.
    PEER_SCRIPT = os.path.abspath(__file__)
    PEER_TIMEOUT = 2 * LONG

    def in_peer(self, *args):
        """PEER_SCRIPT in the peer's namespace; its output is returned."""
        cmd = ["ip", "netns", "exec", self.hosts.names[1], sys.executable, self.PEER_SCRIPT] + [
            str(a) for a in args]
        result = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=self.PEER_TIMEOUT)
        out = result.stdout.decode(errors="replace").strip()
        if result.returncode != 0:
            raise Failed("%s failed: %s" % (args[0], out))
        return out

    # --- measuring ---------------------------------------------------------------------------------
    def stall(self):
        """The longest stall since the last call, in ms; waits for a frozen window to answer."""
        return json.loads(self.desk.hook("stall", timeout=LONG)[0])["longest_ms"]

    def settle(self, quiet=8):
        """Until the window answers at once a few times in a row: what a step started has ended."""
        fast = 0
        deadline = time.monotonic() + LONG
        while fast < quiet:
            started = time.monotonic()
            self.desk.hook("window", timeout=LONG)
            fast = fast + 1 if time.monotonic() - started < 0.05 else 0
            if time.monotonic() > deadline:
                raise Failed("the window did not come to rest")
            time.sleep(0.3)

    def memory(self):
        """The app's resident memory now and at its peak, in MiB."""
        values = {}
        try:
            with open("/proc/%d/status" % self.desk.app_proc.pid) as f:
                for line in f:
                    key, _, rest = line.partition(":")
                    if key in ("VmRSS", "VmHWM"):
                        values[key] = int(rest.split()[0]) // 1024
        except OSError:
            pass
        return values.get("VmRSS", -1), values.get("VmHWM", -1)

    def step(self, what):
        rss, peak = self.memory()
        print("step: %s (app memory %d MiB, peak %d MiB)" % (what, rss, peak), flush=True)

    def record(self, case, stall, shown_s=None, note=""):
        rss, peak = self.memory()
        self.results.append((case, stall, shown_s, note))
        shown = ("  shown after %.2f s" % shown_s) if shown_s is not None else ""
        if stall is None:
            figure = "longest stall         -   "
        else:
            figure = "longest stall %9.1f ms" % stall + ("" if stall <= STALL_GOAL_MS else " (over %d ms)" % STALL_GOAL_MS)
        print("RESULT %-52s %s%s  (app memory %d MiB, peak %d MiB)%s" % (
            case, figure, shown, rss, peak, ("  " + note) if note else ""), flush=True)

    def measured(self, case, action, until=None, note=""):
        """Resets the meter, acts, waits for until() (timed from the action), lets the window come to
        rest and records the longest stall. An app that ends meanwhile is recorded as such."""
        try:
            # A snack bar of an earlier step must not count as this step's.
            self.desk.wait_gone("earlier snack bars", "snackBarMessage", timeout=20)
        except e2e.StepFailed:
            pass
        self.settle()
        self.stall()
        started = time.monotonic()
        try:
            action()
            shown_s = None
            if until:
                e2e.wait_until(case, until, timeout=LONG)
                shown_s = time.monotonic() - started
            time.sleep(1.0)
            self.settle()
            stall = self.stall()
        except (e2e.StepFailed, Failed):
            time.sleep(1.0)
            code = self.desk.app_proc.poll()
            if code is None:
                raise
            ended = "the app ended (%s) %.1f s after the step began" % (
                "killed by signal %d" % -code if code < 0 else "code %d" % code, time.monotonic() - started)
            self.record(case, None, None, ended)
            raise Failed(ended)
        self.record(case, stall, shown_s, note() if callable(note) else note)
        if self.args.keep:
            self.desk.hook("shot %s/%02d.png" % (self.work, len(self.results)))

    # --- navigation --------------------------------------------------------------------------------
    def go_tab(self, index):
        d = self.desk
        if d.shown(self.TABS[index]):
            return
        items = d.items()
        name = "destination%d" % index
        if not d.shown(name, items=items) and d.shown("bottomDestination%d" % index, items=items):
            name = "bottomDestination%d" % index
        d.click(d.settled("the destination of tab %d" % index, name))

    def on_tab(self, index):
        return bool(self.desk.shown(self.TABS[index]))

    def thumbnails_done(self, expected):
        """Every image row in view shows its thumbnail or its broken icon; at least expected rows."""
        items = self.desk.items()
        rows = self.desk.shown(ROW_NAME, items=items)
        shown = 0
        self.thumb_counts = [0, 0]
        for row in rows:
            box = row["shown"]

            def inside(item):
                return (box["y"] <= item["y"] + item["h"] // 2 <= box["y"] + box["h"]
                        and item["shown"]["h"] > 1)
            images = [i for i in items if i["name"] in THUMBNAIL_NAMES and inside(i)]
            broken = [i for i in items if i["name"] in BROKEN_NAMES and inside(i) and i["opacity"] > 0]
            if not images and not broken:
                continue
            if broken or any(i["opacity"] > 0 for i in images):
                shown += 1
                self.thumb_counts[1 if broken else 0] += 1
            else:
                return False
        return shown >= expected

    # --- runs --------------------------------------------------------------------------------------
    def run_hello(self):
        try:
            self.start("hello")
            first, more = self.args.hellos
            self.measured("hello: %d /hello with 60 KB aliases" % first,
                          lambda: self.in_peer("--hello", APP_ADDRESS, self.port, first, 60000, 0))
            self.step("to the settings tab")
            self.go_tab(3)
            self.desk.wait_shown("the settings page", "settingsTab")
            self.step("to the network log tile")
            self.desk.scroll_into_view("the network log tile", "networkLogTile", "settingsList")
            tile = self.desk.settled("the network log tile", "networkLogTile")
            self.measured("hello: opening Network log & info", lambda: self.desk.click(tile),
                          until=lambda: self.desk.shown("logText") or self.desk.shown("logEmpty"))
            self.measured("hello: %d more with the log page open" % more,
                          lambda: self.in_peer("--hello", APP_ADDRESS, self.port, more, 60000, first))
        finally:
            self.stop()

    def history_entry(self, name, fingerprint, minutes_ago):
        stamp = time.gmtime(time.time() - 60 * minutes_ago)
        return {"id": uuid.uuid4().hex, "text": None, "textFile": None, "html": None, "htmlFile": None,
                "imageFile": name, "files": [], "timestamp": time.strftime("%Y-%m-%dT%H:%M:%S.000Z", stamp),
                "fingerprint": fingerprint, "alias": "Bench peer", "pasted": False}

    def run_thumbs(self):
        fingerprint = uuid.uuid4().hex + uuid.uuid4().hex
        history = [(self.history_entry("IMG_2026-12-17_06.00.00.png", fingerprint, 1), self.data["huge"])]
        for i, path in enumerate(self.data["small"]):
            history.append((self.history_entry("IMG_2026-12-17_05.5%d.00.png" % i, fingerprint, 2 + i), path))
        try:
            self.start("thumbs", history=history)
            for visit in ("first", "second"):
                self.go_tab(0)
                e2e.wait_until("the clipboard tab", lambda: self.on_tab(0))
                self.measured("thumbs: opening History, %s visit" % visit, lambda: self.go_tab(1),
                              until=lambda: self.on_tab(1) and self.thumbnails_done(2),
                              note=lambda: "(a 60000x60000 PNG and 3 small ones; %d thumbnails and %d broken "
                              "icons in view)" % tuple(self.thumb_counts))
        finally:
            self.stop()

    def run_push(self):
        try:
            self.start("push")
            self.node = Node(self.hosts.names[1], self.node_binary, self.work)
            # Pairing: the node asks, the app's request page approves.
            self.node.proc.stdin.write("pair %s %d\n" % (APP_ADDRESS, self.port))
            self.node.proc.stdin.flush()
            self.desk.press("the Approve button", "approveButton", lambda: not self.desk.shown("approveButton"))
            self.node.wait(r"^pair done", 60)
            pair_id = self.pair_id()
            self.settle()

            self.measured("push: ten 900 KB texts pasted inline",
                          lambda: self.in_peer("--paste", APP_ADDRESS, self.port, pair_id, 10, 900 * 1024))
            self.measured("push: opening History with them", lambda: self.go_tab(1),
                          until=lambda: self.desk.shown("historyRowPreview"))
            self.go_tab(0)
            e2e.wait_until("the clipboard tab", lambda: self.on_tab(0))

            self.node.command("set-image %s png" % self.data["big"], r"^set-image done")
            self.measured("push: a 5600x5600 PNG pushed", lambda: self.send(),
                          until=lambda: self.desk.shown("snackBarMessage"), note="(until the app's snack bar)")
            self.go_tab(1)
            e2e.wait_until("History", lambda: self.on_tab(1))
            e2e.wait_until("the image's thumbnail", lambda: self.thumbnails_done(1), timeout=LONG)
            rows = sorted(self.desk.shown(ROW_NAME), key=lambda r: r["y"])
            menu = [m for m in self.desk.shown("historyRowMenuButton") if rows[0]["y"] <= m["y"] <= rows[0]["y"]
                    + rows[0]["h"]]
            if not menu:
                raise Failed("no menu button on the image's row")
            self.desk.click(menu[0])
            e2e.wait_until("the row's menu", lambda: self.desk.shown("rowCopy"))
            copy = self.desk.settled("the row's Copy", "rowCopy")
            self.measured("push: copying the 5600x5600 PNG from History", lambda: self.desk.click(copy),
                          until=lambda: not self.desk.shown("rowCopy") and self.desk.shown("snackBarMessage"))
            self.go_tab(0)
            e2e.wait_until("the clipboard tab", lambda: self.on_tab(0))

            self.node.command("set-text-file %s" % self.data["text"], r"^set-text-file done", 300)
            self.measured("push: a 100 MB text pushed", lambda: self.send(),
                          until=lambda: self.desk.shown("snackBarMessage"), note="(until the app's snack bar)")
        finally:
            self.stop()

    def send(self):
        """The node pushes its clipboard to the app: sent once the node is done with it."""
        self.node.command("send %s %d" % (APP_ADDRESS, self.port), r"^send done", LONG)

    def pair_id(self):
        """The token the app issued to the node, from the node's favourites."""
        self.node.proc.stdin.write("favorites\n")
        self.node.proc.stdin.flush()
        _, seen = self.node.wait(r"^favorites end", 30)
        for line in seen:
            found = re.match(r"^favorite id=\S+ pairId=(\S+)", line)
            if found and found.group(1) != "-":
                return found.group(1)
        raise Failed("the node holds no paired favourite: %s" % seen)

    def main(self):
        runs = {"hello": self.run_hello, "thumbs": self.run_thumbs, "push": self.run_push}
        status = 0
        for name in self.args.only.split(","):
            print("== %s" % name, flush=True)
            try:
                runs[name]()
            except (Failed, e2e.StepFailed) as e:
                print("FAILED %s: %s" % (name, e), flush=True)
                status = 1
        print("\nwindow stalls (goal: none over %d ms)" % STALL_GOAL_MS)
        for case, stall, shown_s, note in self.results:
            figure = "%9.1f ms" % stall if stall is not None else "        - "
            print("  %-52s %s%s%s" % (case, figure, ("   shown after %.2f s" % shown_s) if shown_s is not None
                                       else "", ("   " + note) if note else ""))
        return status


def ready_to_run(name, args, tools=()):
    """The checks and settings every bench that starts the real app makes before it starts: root for the
    namespaces, the desktop's tools, the app's memory limit, and a clean end on SIGTERM. False (with the
    reason printed) when it cannot run."""
    if os.geteuid() != 0:
        print("%s needs root (ip netns add): run it by scripts/bench" % name)
        return False
    for tool in ("ip", "Xvfb", "openbox", "trayer", "xdotool", "wmctrl") + tuple(tools):
        if shutil.which(tool) is None:
            print("%s is missing (scripts/install-deps)" % tool)
            return False
    if args.memory_limit > 0 and "LOOMTIDE_E2E_WRAP" not in os.environ:
        os.environ["LOOMTIDE_E2E_WRAP"] = "prlimit --as=%d --" % int(args.memory_limit * (1 << 30))

    def terminated(*_):
        raise e2e.Terminated("terminated by a signal")
    signal.signal(signal.SIGTERM, terminated)
    return True


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--hello":
        host, port, count, alias, start = sys.argv[2:7]
        return flood_hello(host, int(port), int(count), int(alias), int(start))
    if len(sys.argv) > 1 and sys.argv[1] == "--paste":
        host, port, pair_id, count, size = sys.argv[2:7]
        return paste_inline(host, int(port), pair_id, int(count), int(size))

    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.environ.get("LOOMTIDE_BUILD_DIR", os.path.join(ROOT, "build")))
    parser.add_argument("--data", help="where the generated images and texts are kept (default BUILD/bench-data)")
    parser.add_argument("--only", default="hello,thumbs,push")
    parser.add_argument("--hellos", default="150,40", type=lambda v: [int(n) for n in v.split(",")],
                        help="how many /hello requests before opening the log page, and how many with it open")
    parser.add_argument("--keep", action="store_true", help="keep each run's folder (logs, data folders)")
    parser.add_argument("--memory-limit", type=float, default=4.0,
                        help="the app's address-space limit in GiB (0: none), so that a runaway app fails "
                        "alone instead of the machine's other work")
    parser.add_argument("--thumb-name", action="append", help="objectName of a history thumbnail")
    parser.add_argument("--broken-name", action="append", help="objectName of a history broken-image icon")
    args = parser.parse_args()
    if args.thumb_name:
        THUMBNAIL_NAMES[:] = args.thumb_name
    if args.broken_name:
        BROKEN_NAMES[:] = args.broken_name
    if not ready_to_run("window_stall_bench", args):
        return 1
    data = make_data(args.data or os.path.join(args.build, "bench-data"))
    return Bench(args, data).main()


if __name__ == "__main__":
    sys.exit(main())
