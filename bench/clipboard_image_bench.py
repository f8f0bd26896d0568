#!/usr/bin/env python3
"""How long a peer's picture takes to reach the X clipboard: from the upload's answer until a program
reading the clipboard (xclip, as another program would read it) has the whole image/png. The real app
under Xvfb in one network namespace, the peer in another, as in hostile_image_bench.py.

    clipboard_image_bench.py [--build DIR] [--baseline DIR] [--data DIR] [--only photo12,...] [--rounds N]

Run as root inside a network namespace: scripts/bench clipboard_image_bench [ARGS]. The peer pairs with
the app through the headless node, then this script speaks the wire itself: a paste request that
announces an image part, then the upload of the PNG's raw bytes. Before each push the reader takes the
clipboard with a text; after it, it asks for the clipboard's targets every 10 ms until image/png is
among them, then reads the image/png whole and checks that it is a PNG of the picture's size.

Pictures (PNG files saved by Qt's writer, bench/data/clipboard_images.cpp, compiled on first use):
  photo12   a 4000 x 3000 photo (soft gradients and grain)
  photo2    a 1920 x 1080 photo
  shot2     a 1920 x 1080 screenshot (flat panels, text-like marks)
  small     a 640 x 480 photo

With --baseline (another build folder, say of main) every round runs that build's app and then this
build's, each fresh, with the same pictures: the figures side by side, and their ratio. Each app is
paired once and gets every picture --pushes times per round. Prints the times; asserts nothing.
"""

import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "bench"))
import hostile_image_bench as hib  # noqa: E402  the app, the peer's namespace, the node, the push
from window_stall_bench import e2e  # noqa: E402

wsb = hib.wsb
APP_ADDRESS = wsb.APP_ADDRESS
PICTURES = {
    "photo12": ("photo", 4000, 3000),
    "photo2": ("photo", 1920, 1080),
    "shot2": ("screenshot", 1920, 1080),
    "small": ("photo", 640, 480),
}
POLL_S = 0.01
IEND = b"\x00\x00\x00\x00IEND\xaeB`\x82"


def make_pictures(folder, names):
    os.makedirs(folder, exist_ok=True)
    tool = os.path.join(folder, "clipboard_images")
    paths = {}
    for name in names:
        kind, width, height = PICTURES[name]
        path = os.path.join(folder, "clipboard-%s-%dx%d.png" % (kind, width, height))
        if not os.path.exists(path):
            if not os.path.exists(tool):
                flags = subprocess.run(["pkg-config", "--cflags", "--libs", "Qt6Gui"], check=True,
                                       stdout=subprocess.PIPE).stdout.decode().split()
                subprocess.run(["g++", "-O2", "-std=c++17", "-fPIC",
                                os.path.join(ROOT, "bench", "data", "clipboard_images.cpp"), "-o", tool] + flags,
                               check=True)
            subprocess.run([tool, kind, str(width), str(height), path], check=True,
                           env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        paths[name] = (path, (width, height))
    return paths


class Bench(hib.Bench):
    PEER_SCRIPT = os.path.abspath(__file__)

    def __init__(self, args, pictures):
        super().__init__(args, {})
        self.pictures = pictures
        self.times = {}  # (build label, picture) -> [seconds]

    def read_whole(self, size):
        """The clipboard's image/png once it is there whole: a PNG of the picture's size, to its end."""
        targets = self.desk.clipboard("TARGETS") or b""
        if b"image/png" not in targets.split():
            return False
        data = self.desk.clipboard("image/png") or b""
        return e2e.png_size(data) == size and data.endswith(IEND)

    def one_push(self, label, name, pair_id, number):
        path, size = self.pictures[name]
        # The reader's text first: the picture's arrival is the clipboard turning into image/png.
        self.desk.copy(("before push %d" % number).encode(), "UTF8_STRING")
        e2e.wait_until("the text on the clipboard", lambda: b"image/png" not in (self.desk.clipboard("TARGETS") or b""))
        out = {}

        def push():
            try:
                out["text"] = self.in_peer("--timed-push", APP_ADDRESS, self.port, pair_id, path, "png")
            except Exception as e:  # noqa: BLE001  reported below
                out["error"] = e
        pusher = threading.Thread(target=push, daemon=True)
        pusher.start()
        deadline = time.monotonic() + hib.LONG
        done = None
        while done is None:
            if self.read_whole(size):
                done = time.monotonic()
                break
            if "error" in out:
                raise hib.Failed("the push failed: %s" % out["error"])
            if time.monotonic() > deadline:
                raise hib.Failed("no image/png of %dx%d on the clipboard" % size)
            time.sleep(POLL_S)
        pusher.join(hib.LONG)
        found = re.search(r"answered at ([0-9.]+)", out.get("text", ""))
        if not found:
            raise hib.Failed("the push said: %s" % out)
        seconds = done - float(found.group(1))
        self.times.setdefault((label, name), []).append(seconds)
        print("RESULT %-9s %-8s push %d: %.2f s from the upload's answer to the whole image/png"
              % (label, name, number, seconds), flush=True)

    def run_build(self, label, build):
        self.app = os.path.join(build, "src", "loomtide")
        number = 0
        try:
            self.start("clipboard-%s" % label)
            pair_id = self.pair()
            for _ in range(self.args.pushes):
                for name in self.args.only.split(","):
                    number += 1
                    self.one_push(label, name, pair_id, number)
                    # Decoded, converted and written: the next push starts from rest.
                    self.settle()
        finally:
            self.stop()

    def main(self):
        builds = ([("baseline", self.args.baseline)] if self.args.baseline else []) + [("this", self.args.build)]
        status = 0
        load = os.getloadavg()
        for round_number in range(1, self.args.rounds + 1):
            for label, build in builds:
                print("== %s (%s), round %d" % (label, build, round_number), flush=True)
                try:
                    self.run_build(label, build)
                except (hib.Failed, e2e.StepFailed) as e:
                    print("FAILED %s: %s" % (label, e), flush=True)
                    status = 1
        print("\nfrom the upload's answer to the whole image/png on the clipboard (median, min-max, of N); "
              "load average %.1f at the start, %.1f at the end" % (load[0], os.getloadavg()[0]))
        for name in self.args.only.split(","):
            path, size = self.pictures[name]
            line = "  %-8s %4dx%-4d %7.2f MB " % (name, size[0], size[1], os.path.getsize(path) / 1e6)
            medians = {}
            for label, _ in builds:
                values = self.times.get((label, name), [])
                if values:
                    medians[label] = statistics.median(values)
                    line += "  %s %.2f s (%.2f-%.2f, %d)" % (label, medians[label], min(values), max(values),
                                                            len(values))
                else:
                    line += "  %s -" % label
            if "baseline" in medians and "this" in medians and medians["this"] > 0:
                line += "  %.1fx faster" % (medians["baseline"] / medians["this"])
            print(line)
        return status


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--timed-push":
        host, port, pair_id, path, extension = sys.argv[2:7]
        status = hib.push_image(host, int(port), pair_id, path, extension)
        print("answered at %.6f" % time.monotonic(), flush=True)
        return status

    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.environ.get("LOOMTIDE_BUILD_DIR", os.path.join(ROOT, "build")))
    parser.add_argument("--baseline", help="another build folder whose app runs beside this one's")
    parser.add_argument("--data", help="where the generated pictures are kept (default BUILD/bench-data)")
    parser.add_argument("--only", default="photo12,photo2,shot2,small")
    parser.add_argument("--rounds", type=int, default=2, help="how many times each build's app is started")
    parser.add_argument("--pushes", type=int, default=3, help="how many times each app gets each picture")
    parser.add_argument("--keep", action="store_true", help="keep each run's folder (logs, data folders)")
    parser.add_argument("--memory-limit", type=float, default=4.0,
                        help="the app's address-space limit in GiB (0: none)")
    args = parser.parse_args()
    # The app's hooks socket lies under the build folder: its path must not depend on where this runs.
    args.build = os.path.abspath(args.build)
    if args.baseline:
        args.baseline = os.path.abspath(args.baseline)
    if not wsb.ready_to_run("clipboard_image_bench", args, ["prlimit", "xclip"]):
        return 1
    pictures = make_pictures(args.data or os.path.join(args.build, "bench-data"), args.only.split(","))
    tempfile.tempdir = os.path.join(args.build, "bench-runs")
    os.makedirs(tempfile.tempdir, exist_ok=True)
    return Bench(args, pictures).main()


if __name__ == "__main__":
    sys.exit(main())
