#!/usr/bin/env python3
"""How long a peer waits for the answer to a push while the app stores its history entry: the real app
under Xvfb in one network namespace, the peer (the headless node for pairing, then this script speaking
the wire itself) in another, as in hostile_image_bench.py.

    history_answer_bench.py [--build DIR] [--before DIR] [--histories 0,166,1000] [--pastes N] [--rounds N]

Run as root inside a network namespace: scripts/bench history_answer_bench [ARGS]. --before names a second
build (main's, say) whose app runs beside --build's, alternated run by run, so both see the same machine.

Per app run (a fresh app and data folder whose history holds N entries of 36 KB texts, 166 making a 6 MB
preferences file, at a history depth of 1,000): the node pairs, then this script sends --pastes short text
pastes inline, each timed from its body sent to the 204, and as many image pushes (a paste request that
announces a small PNG, then its upload), each timed from the upload's body sent to the 200. Both answers
wait for the history entry to be stored (the preferences file written and synced). The peer's requests
come from several addresses, as the app takes 20 transfers a minute from one.

The app's data folder lies beside the build (disk) unless --tmpfs. Prints the medians per build and history, and beside them the goals (not asserted): with a 6 MB history
each answer within 10 ms of the same with an empty one; with 1,000 entries a paste's answer under 50 ms.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
import uuid

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "bench"))
import hostile_image_bench as hib  # noqa: E402  the app, the peer's namespace, the node and the pairing
import window_stall_bench as wsb  # noqa: E402
from window_stall_bench import e2e  # noqa: E402

APP_ADDRESS = wsb.APP_ADDRESS
SOURCES = 6
ENTRY_TEXT = 36 * 1024
PAUSE_S = 0.25
Failed = wsb.Failed


# --- the peer's own requests (run inside the peer's namespace by this script) -----------------------

def timed(conn, route, body, content_type):
    """Sends the request; the seconds from its body sent to the answer read, the status and the text."""
    conn.putrequest("POST", "/corvel/vantor/" + route)
    conn.putheader("Content-Type", content_type)
    conn.putheader("Content-Length", str(len(body)))
    conn.endheaders()
    conn.send(body)
    sent = time.perf_counter()
    answer = conn.getresponse()
    text = answer.read().decode(errors="replace")
    return time.perf_counter() - sent, answer.status, text


def answers(host, port, pair_id, count, png_path, sources):
    """count inline text pastes, then count image pushes; prints their answer times as JSON."""
    with open(png_path, "rb") as f:
        png = f.read()
    texts, images = [], []
    turn = 0

    def connection(same=False):
        nonlocal turn
        turn += 0 if same else 1
        return hib.https_from(host, port, sources[turn % len(sources)])

    for i in range(count):
        text = "A short text from the history bench, number %d." % i
        body = json.dumps({"pairId": pair_id, "textId": "t", "files": {"t": {
            "id": "t", "fileName": "txt", "fileType": "text/plain", "size": len(text.encode()),
            "preview": text}}}).encode()
        for _ in range(20):
            conn = connection()
            try:
                seconds, status, answer = timed(conn, "paste", body, "application/json")
            finally:
                conn.close()
            if status != 409:  # the last push's session still being cleared
                break
            time.sleep(PAUSE_S)
        if status != 204:
            print("paste: %d %s" % (status, answer))
            return 1
        texts.append(seconds)
        time.sleep(PAUSE_S)

    for i in range(count):
        body = json.dumps({"pairId": pair_id, "imageId": "i", "files": {"i": {
            "id": "i", "fileName": "png", "size": len(png), "fileType": "image/png"}}}).encode()
        for _ in range(20):
            conn = connection()
            try:
                _, status, answer = timed(conn, "paste", body, "application/json")
            finally:
                conn.close()
            if status != 409:
                break
            time.sleep(PAUSE_S)
        if status != 200:
            print("image paste: %d %s" % (status, answer))
            return 1
        session = json.loads(answer)
        # The upload comes from where its paste came from.
        conn = connection(same=True)
        try:
            conn.putrequest("POST", "/corvel/vantor/upload?fileId=i&token=%s&sessionId=%s"
                            % (session["files"]["i"], session["sessionId"]))
            conn.putheader("Content-Type", "application/octet-stream")
            conn.putheader("Content-Length", str(len(png)))
            conn.endheaders()
            conn.send(png)
            sent = time.perf_counter()
            reply = conn.getresponse()
            answer = reply.read().decode(errors="replace")
            seconds = time.perf_counter() - sent
        finally:
            conn.close()
        if reply.status != 200:
            print("upload: %d %s" % (reply.status, answer))
            return 1
        images.append(seconds)
        time.sleep(PAUSE_S)
    print(json.dumps({"text": texts, "image": images}))
    return 0


# --- the measuring side ------------------------------------------------------------------------------

def seeded_history(count):
    """count entries as the app stores them: each the compact JSON text of its record."""
    line = "The \"quick\" brown fox jumps over the lazy dog; 0123456789 \u00e9\u00e8 \u4e2d\u6587.\n"
    text = (line * (ENTRY_TEXT // len(line) + 1))[:ENTRY_TEXT]
    fingerprint = uuid.uuid4().hex + uuid.uuid4().hex
    now = time.time()
    entries = []
    for i in range(count):
        stamp = time.gmtime(now - 60 * (i + 1))
        entries.append(json.dumps({"id": uuid.uuid4().hex, "text": "%d: %s" % (i, text), "textFile": None,
                                   "html": None, "htmlFile": None, "imageFile": None, "files": [],
                                   "timestamp": time.strftime("%Y-%m-%dT%H:%M:%S.000Z", stamp),
                                   "fingerprint": fingerprint, "alias": "Seeded device", "pasted": False},
                                  ensure_ascii=False, separators=(",", ":")))
    return entries


class Bench(hib.Bench):
    PEER_SCRIPT = os.path.abspath(__file__)

    def __init__(self, args, data):
        super().__init__(args, data)
        self.figures = {}

    def run(self, label, build, entries):
        self.app = os.path.join(build, "src", "loomtide")
        try:
            self.start("answers", prefs={"history_depth": 1000, "history": seeded_history(entries)})
            pair_id = self.pair()
            sources = ["192.168.77.%d" % (10 + i) for i in range(SOURCES)]
            for source in sources:
                subprocess.run(["ip", "-n", self.hosts.names[1], "addr", "add", source + "/24", "dev",
                                self.hosts.links[1]], check=True)
            out = self.in_peer("--answers", APP_ADDRESS, self.port, pair_id, self.args.pastes, self.data["png"],
                               ",".join(sources))
            times = json.loads(out.splitlines()[-1])
            size = os.path.getsize(self.desk.prefs)
            key = (label, entries)
            got = self.figures.setdefault(key, {"text": [], "image": [], "bytes": size})
            got["text"] += times["text"]
            got["image"] += times["image"]
            print("  %-7s %4d entries (%5.1f MB): text %.1f ms, image %.1f ms (medians of this run)"
                  % (label, entries, size / 1e6, 1000 * statistics.median(times["text"]),
                     1000 * statistics.median(times["image"])), flush=True)
        finally:
            self.stop()

    def main(self):
        builds = [("after", self.args.build)]
        if self.args.before:
            builds.insert(0, ("before", self.args.before))
        histories = [int(n) for n in self.args.histories.split(",")]
        status = 0
        load = os.getloadavg()
        for round_number in range(1, self.args.rounds + 1):
            print("== round %d" % round_number, flush=True)
            for entries in histories:
                for label, build in builds:
                    try:
                        self.run(label, build, entries)
                    except (Failed, e2e.StepFailed) as e:
                        print("FAILED %s with %d entries: %s" % (label, entries, e), flush=True)
                        status = 1
        print("\nanswer after the body, median of all runs' requests, ms; load average %.1f at the start, %.1f "
              "at the end" % (load[0], os.getloadavg()[0]))
        print("  %-7s %8s %10s %14s %14s" % ("build", "entries", "file", "text 204", "image 200"))
        for (label, entries), got in sorted(self.figures.items(), key=lambda kv: (kv[0][1], kv[0][0] != "before")):
            print("  %-7s %8d %8.1f MB %11.1f ms %11.1f ms   (%d and %d requests)"
                  % (label, entries, got["bytes"] / 1e6, 1000 * statistics.median(got["text"]),
                     1000 * statistics.median(got["image"]), len(got["text"]), len(got["image"])))
        for label, _ in builds:
            empty = self.figures.get((label, 0))
            if not empty:
                continue
            for (other_label, entries), got in sorted(self.figures.items()):
                if other_label != label or entries == 0:
                    continue
                text = 1000 * (statistics.median(got["text"]) - statistics.median(empty["text"]))
                image = 1000 * (statistics.median(got["image"]) - statistics.median(empty["image"]))
                goal = ""
                if 150 <= entries <= 200:
                    goal = "  goal within 10 ms: %s" % ("met" if text <= 10 and image <= 10 else "NOT met")
                if entries >= 1000:
                    goal = "  goal: a paste's answer under 50 ms: %s" % (
                        "met" if statistics.median(got["text"]) < 0.050 else "NOT met")
                print("  %-7s %4d entries against none: text %+.1f ms, image %+.1f ms%s"
                      % (label, entries, text, image, goal))
        return status


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--answers":
        host, port, pair_id, count, png, sources = sys.argv[2:8]
        return answers(host, int(port), pair_id, int(count), png, sources.split(","))

    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.environ.get("LOOMTIDE_BUILD_DIR", os.path.join(ROOT, "build")))
    parser.add_argument("--before", help="a second build to run beside --build (e.g. main's)")
    parser.add_argument("--data", help="where the generated files are kept (default BUILD/bench-data)")
    parser.add_argument("--histories", default="0,166,1000", help="history entries of 36 KB texts per run")
    parser.add_argument("--pastes", type=int, default=21, help="text pastes and image pushes per app run")
    parser.add_argument("--rounds", type=int, default=3, help="app runs per build and history")
    parser.add_argument("--keep", action="store_true", help="keep each run's folder (logs, data folders)")
    parser.add_argument("--tmpfs", action="store_true", help="the app's data folder on tmpfs (/dev/shm), not the "
                        "build's disk")
    parser.add_argument("--memory-limit", type=float, default=4.0,
                        help="the app's address-space limit in GiB (0: none)")
    args = parser.parse_args()
    if not wsb.ready_to_run("history_answer_bench", args, ["prlimit"]):
        return 1
    folder = args.data or os.path.join(args.build, "bench-data")
    os.makedirs(folder, exist_ok=True)
    data = {"png": wsb.ensure(os.path.join(folder, "noise-64.png"), lambda: wsb.pattern_png(64, 48))}
    tempfile.tempdir = "/dev/shm/loomtide-bench-runs" if args.tmpfs else os.path.join(args.build, "bench-runs")
    os.makedirs(tempfile.tempdir, exist_ok=True)
    return Bench(args, data).main()


if __name__ == "__main__":
    sys.exit(main())
