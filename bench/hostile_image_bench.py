#!/usr/bin/env python3
"""What a peer's hostile image does to the app: the real app under Xvfb in one network namespace, the
peer in another, joined by a veth pair, as in window_stall_bench.py.

    hostile_image_bench.py [--build DIR] [--data DIR] [--only pngbomb,jpegscans,...] [--rounds N] [--busy N]
                           [--keep]

Run as root inside a network namespace: scripts/bench hostile_image_bench [ARGS]. The peer pairs with
the app through the headless node, then this script speaks the wire itself: a paste request that
announces an image part, then the upload of the file's raw bytes (the node would re-encode them).

Runs (each with a fresh app and data folder):
  pngbomb    a 1 x 1 PNG whose 100 zTXt chunks before its first IDAT each inflate to 7.9 MB (just
             under libpng's per-chunk cap; the file is about 771 KB), pushed as a paste's image;
             then opening History.
  jpegscans  a 5600 x 5600 progressive JPEG of 2000 scans, each scan nothing but end-of-band runs
             over every block (about 160 KB), pushed as a paste's image while three more of them and
             two small PNGs are in History; then opening History (twice), timed until the small
             images' thumbnails show (the window is made tall enough to show all six rows).
  gifloop, tiffstrips, webpgroups, webpframes
             the same with: a GIF of a 64 x 64 screen and one 65535 x 65535 frame whose LZW data repeats
             its longest string (1.6 MB); a 2048 x 16384 grey PackBits TIFF of one-row strips whose byte
             counts each say 1 MiB and all point at the same 1 MiB of no-ops (1.1 MB); a 1024 x 1024
             lossless WebP whose entropy image names 65,536 prefix-code groups (350 KB); an animated
             WebP of a 5792 x 5792 canvas and 40,000 frames of 1 x 1 (1.7 MB).
  pngbombrows, bmprle
             the same as jpegscans with the PNG above, and with a 5792 x 5792 RLE8 bitmap whose runs fill
             every pixel (about 280 KB): the decoder and the scaling step through all 33.5 MP.
  pngflood   150 valid one-colour 5600 x 5600 PNGs (about 100 KB each) pushed one after another.
  ordinary   History's first visit with 30 photos (JPEG 4000 x 3000) and 30 screenshots (PNG 1920 x
             1080) side by side, timed until every image row in view shows its thumbnail; the files
             are made by Qt's encoders (bench/data/ordinary_images.cpp, compiled on first use).

Per run it prints whether the app is still running (else how it ended), its peak memory (VmHWM,
sampled while it runs) and that of the app and every process under it (the decode helper and its
children) added up, sampled every 20 ms, the window's longest event-loop stall (the app's test hooks,
request "stall"), and when the thumbnails showed. Goals, printed beside and not asserted: the app up,
its own peak memory under 400 MiB and with its helper under 1 GiB, no stall over 100 ms, the small
thumbnails within 2 s.

With --busy N, N processes spin on the CPU beside every run (a busy machine: 8 on 8 cores).

The app runs under an address-space limit (--memory-limit, 4 GiB by default, as in
window_stall_bench.py), so a runaway decode ends the app instead of taking the machine's memory.
The generated files are kept in --data (default BUILD/bench-data) for the next run.
"""

import argparse
import json
import os
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import uuid
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "bench"))
import window_stall_bench as wsb  # noqa: E402  the app, the peer's namespace, the node and the meters
from window_stall_bench import e2e  # noqa: E402

APP_ADDRESS = wsb.APP_ADDRESS
LONG = wsb.LONG
STALL_GOAL_MS = wsb.STALL_GOAL_MS
MEMORY_GOAL_MIB = 1024
APP_MEMORY_GOAL_MIB = 400
THUMBS_GOAL_S = 2.0
Failed = wsb.Failed

BOMB_CHUNKS = 100
BOMB_INFLATED = 7_900_000
SCANS = 2000
JPEG_SIDE = 5600
HOSTILE_JPEGS = 4
SMALL_IMAGES = 2
WINDOW = {"x": 120, "y": 26, "width": 1000, "height": 996}
FLOOD = 150
FLOOD_ADDRESSES = 8
PHOTOS = 30
SCREENSHOTS = 30


# --- data -----------------------------------------------------------------------------------------

def png_bomb():
    """A 1 x 1 RGB PNG with BOMB_CHUNKS zTXt chunks before its IDAT, each inflating to BOMB_INFLATED
    bytes: libpng inflates every one of them while it reads the header."""
    text = zlib.compress(b"A" * BOMB_INFLATED, 9)
    ztxt = wsb.png_chunk(b"zTXt", b"Comment\x00\x00" + text)
    return (b"\x89PNG\r\n\x1a\n" + wsb.png_chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0))
            + ztxt * BOMB_CHUNKS + wsb.png_chunk(b"IDAT", zlib.compress(b"\x00\x00\x00\x00"))
            + wsb.png_chunk(b"IEND", b""))


class Bits:
    """Entropy-coded bits of a JPEG scan: 0xFF bytes stuffed, the last byte padded with ones."""

    def __init__(self):
        self.out = bytearray()
        self.value = 0
        self.count = 0

    def put(self, value, count):
        self.value = (self.value << count) | value
        self.count += count
        while self.count >= 8:
            self.count -= 8
            byte = (self.value >> self.count) & 0xff
            self.out.append(byte)
            if byte == 0xff:
                self.out.append(0)
        self.value &= (1 << self.count) - 1

    def done(self):
        if self.count:
            self.put((1 << (8 - self.count)) - 1, 8 - self.count)
        return bytes(self.out)


def jpeg_segment(marker, payload):
    return struct.pack(">BBH", 0xff, marker, len(payload) + 2) + payload


def jpeg_scans(side, scans):
    """A grey progressive JPEG of side x side pixels: a DC scan of zeros, then scans more AC scans
    (1..63, no successive approximation), each coding every block as part of one end-of-band run.
    Every scan repeats the same coefficients, so the decoder warns of nothing, yet it walks every
    block of the picture once per scan."""
    blocks = (side // 8) * (side // 8)
    assert side % 8 == 0
    out = b"\xff\xd8"
    out += jpeg_segment(0xdb, b"\x00" + b"\x01" * 64)
    out += jpeg_segment(0xc2, struct.pack(">BHHB", 8, side, side, 1) + b"\x01\x11\x00")
    # DC table 0: one code, "0" for a difference of category 0. AC table 0: "0" for EOB14 (a run of
    # 2^14 plus 14 bits), "10" for EOB.
    out += jpeg_segment(0xc4, b"\x00" + bytes([1] + [0] * 15) + b"\x00")
    out += jpeg_segment(0xc4, b"\x10" + bytes([1, 1] + [0] * 14) + b"\xe0\x00")
    dc = Bits()
    for _ in range(blocks):
        dc.put(0, 1)
    out += jpeg_segment(0xda, b"\x01\x01\x00\x00\x00\x00") + dc.done()
    ac = Bits()
    left = blocks
    while left:
        run = min(left, (1 << 15) - 1)
        if left - run and left - run < (1 << 14):
            run = left - (1 << 14)
        ac.put(0, 1)
        ac.put(run - (1 << 14), 14)
        left -= run
    scan = jpeg_segment(0xda, b"\x01\x01\x00\x01\x3f\x00") + ac.done()
    return out + scan * scans + b"\xff\xd9"


class LsbBits:
    """Bits packed from the least significant end, as GIF's LZW and WebP's lossless format read them."""

    def __init__(self):
        self.out = bytearray()
        self.value = 0
        self.count = 0

    def put(self, value, count):
        self.value |= value << self.count
        self.count += count
        while self.count >= 8:
            self.out.append(self.value & 0xff)
            self.value >>= 8
            self.count -= 8

    def done(self):
        if self.count:
            self.out.append(self.value & 0xff)
            self.value = self.count = 0
        return bytes(self.out)


def gif_loop(frame_side=65535, screen=64):
    """A GIF of a screen x screen screen and one frame that says frame_side x frame_side, its LZW data
    repeating the longest string the code table holds: each 12-bit code stands for some 4,000 pixels,
    and Qt's reader steps every pixel of the frame, off the screen too."""
    out = b"GIF89a" + struct.pack("<HHBBB", screen, screen, 0x80, 0, 0) + b"\x00\x00\x00\xff\xff\xff"
    out += b"\x2c" + struct.pack("<HHHHB", 0, 0, frame_side, frame_side, 0) + b"\x02"
    bits = LsbBits()

    def width(next_code):
        return min(12, max(3, (next_code - 1).bit_length()))
    next_code, longest, left = 6, 1, frame_side * frame_side
    bits.put(4, width(next_code))
    while left:
        length = min(longest, left)
        bits.put(0 if length == 1 else 6 + length - 2, width(next_code))
        left -= length
        if next_code < 4096:
            next_code += 1
            longest += 1
    bits.put(5, width(next_code))
    codes = bits.done()
    blocks = b"".join(bytes([len(codes[i:i + 255])]) + codes[i:i + 255] for i in range(0, len(codes), 255))
    return out + blocks + b"\x00\x3b"


def tiff_strips(width=2048, height=16384, strip=1 << 20):
    """A grey PackBits TIFF of one-row strips whose byte counts each say strip bytes and all point at
    the same strip bytes: no-ops, then runs that fill one row. libtiff reads them all for every row."""
    runs = b"\x81\x00" * (width // 128)
    data = b"\x80" * (strip - len(runs)) + runs
    data_at = 8
    offsets_at = data_at + len(data)
    counts_at = offsets_at + 4 * height
    ifd_at = counts_at + 4 * height
    entries = [(256, 4, 1, width), (257, 4, 1, height), (258, 3, 1, 8), (259, 3, 1, 32773), (262, 3, 1, 1),
               (273, 4, height, offsets_at), (277, 3, 1, 1), (278, 4, 1, 1), (279, 4, height, counts_at),
               (284, 3, 1, 1)]
    ifd = struct.pack("<H", len(entries))
    for tag, kind, count, value in entries:
        ifd += struct.pack("<HHII", tag, kind, count, value) if kind == 4 or count > 1 else \
            struct.pack("<HHIHH", tag, kind, count, value, 0)
    ifd += struct.pack("<I", 0)
    return (b"II*\x00" + struct.pack("<I", ifd_at) + data + struct.pack("<I", data_at) * height
            + struct.pack("<I", strip) * height + ifd)


def vp8l_simple_code(bits, symbol):
    """A prefix code of one symbol, which costs no bits to read."""
    bits.put(1, 1)
    bits.put(0, 1)
    if symbol < 2:
        bits.put(0, 1)
        bits.put(symbol, 1)
    else:
        bits.put(1, 1)
        bits.put(symbol, 8)


def vp8l_flat_code(bits, size, used=256):
    """A prefix code over an alphabet of size symbols in which the first used ones each take 8 bits."""
    bits.put(0, 1)
    # The code-length code: lengths 0 and 8, one bit each; its order puts 8 at position 11.
    bits.put(12 - 4, 4)
    for symbol in [17, 18, 0, 1, 2, 3, 4, 5, 16, 6, 7, 8]:
        bits.put(1 if symbol in (0, 8) else 0, 3)
    bits.put(0, 1)
    for i in range(size):
        bits.put(1 if i < used else 0, 1)


def vp8l_header(bits, width, height):
    bits.put(0x2f, 8)
    bits.put(width - 1, 14)
    bits.put(height - 1, 14)
    bits.put(1, 1)
    bits.put(0, 3)


def riff(chunks, first=b"WEBP"):
    body = first
    for kind, data in chunks:
        body += kind + struct.pack("<I", len(data)) + data + (b"\x00" if len(data) % 2 else b"")
    return b"RIFF" + struct.pack("<I", len(body)) + body


def webp_groups(side=1024, groups=65536):
    """A lossless WebP whose entropy image (one pixel per 4 x 4 block) names groups prefix-code groups:
    libwebp builds the tables of every group before it decodes a pixel."""
    bits = LsbBits()
    vp8l_header(bits, side, side)
    bits.put(0, 1)      # no transform
    bits.put(0, 1)      # no colour cache
    bits.put(1, 1)      # an entropy image
    bits.put(0, 3)      # of 4 x 4 blocks
    # The entropy image: each pixel's red and green name its block's group.
    bits.put(0, 1)
    vp8l_flat_code(bits, 256 + 24)
    vp8l_flat_code(bits, 256)
    vp8l_simple_code(bits, 0)
    vp8l_simple_code(bits, 0)
    vp8l_simple_code(bits, 0)
    reverse = [int("{:08b}".format(i)[::-1], 2) for i in range(256)]
    for group in range(min(groups, (side // 4) ** 2)):
        bits.put(reverse[group & 0xff], 8)
        bits.put(reverse[(group >> 8) & 0xff], 8)
    for _ in range((side // 4) ** 2 - min(groups, (side // 4) ** 2)):
        bits.put(0, 16)
    # Every group: one green, red, blue, alpha and distance symbol each.
    for _ in range(groups):
        for symbol in (0, 0, 0, 255, 0):
            vp8l_simple_code(bits, symbol)
    return riff([(b"VP8L", bits.done())])


def webp_pixel():
    """A 1 x 1 lossless WebP bitstream of one opaque black pixel."""
    bits = LsbBits()
    vp8l_header(bits, 1, 1)
    bits.put(0, 1)
    bits.put(0, 1)
    bits.put(0, 1)
    for symbol in (0, 0, 0, 255, 0):
        vp8l_simple_code(bits, symbol)
    return bits.done()


def webp_frames(canvas=5792, frames=40000):
    """An animated WebP of a canvas x canvas canvas and frames frames of 1 x 1: Qt's reader composes the
    first frame onto the whole canvas."""
    pixel = riff([(b"VP8L", webp_pixel())], first=b"")[8:]
    header = struct.pack("<B3x", 0x12) + (canvas - 1).to_bytes(3, "little") + (canvas - 1).to_bytes(3, "little")
    frame = (0).to_bytes(3, "little") * 2 + (0).to_bytes(3, "little") * 2 + (100).to_bytes(3, "little") + b"\x00"
    return riff([(b"VP8X", header), (b"ANIM", struct.pack("<IH", 0xffffffff, 0))]
                + [(b"ANMF", frame + pixel)] * frames)


def bmp_rle(side=5792):
    """A side x side RLE8 bitmap of two colours whose runs of 255 fill every row: a small file whose
    decode and scaling step through every pixel."""
    row = b""
    left = side
    while left:
        run = min(255, left)
        row += bytes([run, (left // 255) & 1])
        left -= run
    data = (row + b"\x00\x00") * side + b"\x00\x01"
    palette = b"\x00\x00\x00\x00\xff\xff\xff\x00"
    info = struct.pack("<IiiHHIIiiII", 40, side, side, 1, 8, 1, len(data), 2835, 2835, 2, 2)
    offset = 14 + len(info) + len(palette)
    return b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + info + palette + data


def ordinary_images(folder, build):
    """PHOTOS JPEG photos and SCREENSHOTS PNG screenshots, made by Qt's encoders (bench/data/ordinary_images.cpp,
    compiled here once)."""
    names = ["photo-%d.jpg" % i for i in range(PHOTOS)] + ["screenshot-%d.png" % i for i in range(SCREENSHOTS)]
    paths = [os.path.join(folder, name) for name in names]
    if all(os.path.exists(p) for p in paths):
        return paths
    tool = os.path.join(folder, "ordinary_images")
    if not os.path.exists(tool):
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", "Qt6Gui"], check=True,
                               stdout=subprocess.PIPE).stdout.decode().split()
        subprocess.run(["g++", "-O2", "-std=c++17", "-fPIC", os.path.join(ROOT, "bench", "data", "ordinary_images.cpp"),
                        "-o", tool] + flags, check=True)
    print("making %d photos and %d screenshots" % (PHOTOS, SCREENSHOTS), flush=True)
    subprocess.run([tool, folder, str(PHOTOS), str(SCREENSHOTS)], check=True,
                   env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    return paths


def make_data(folder):
    os.makedirs(folder, exist_ok=True)
    small = [wsb.ensure(os.path.join(folder, "noise-%d.png" % w), lambda w=w: wsb.pattern_png(w, w * 3 // 4))
             for w in (640, 800, 1024)][:SMALL_IMAGES]
    return {
        "bomb": wsb.ensure(os.path.join(folder, "ztxt-bomb-1x1.png"), png_bomb),
        "scans": wsb.ensure(os.path.join(folder, "scans-%d-%dx%d.jpg" % (SCANS, JPEG_SIDE, JPEG_SIDE)),
                            lambda: jpeg_scans(JPEG_SIDE, SCANS)),
        "small": small,
        "gifloop": wsb.ensure(os.path.join(folder, "gif-frame-65535-screen-64.gif"), gif_loop),
        "tiffstrips": wsb.ensure(os.path.join(folder, "tiff-2048x16384-overlapping-strips.tiff"), tiff_strips),
        "webpgroups": wsb.ensure(os.path.join(folder, "webp-lossless-65536-groups.webp"), webp_groups),
        "webpframes": wsb.ensure(os.path.join(folder, "webp-5792-canvas-40000-frames.webp"), webp_frames),
        "bmprle": wsb.ensure(os.path.join(folder, "bmp-rle8-5792x5792.bmp"), bmp_rle),
        "flat": wsb.ensure(os.path.join(folder, "black-5600x5600.png"), lambda: wsb.black_png(5600, 5600)),
        "ordinary": ordinary_images(folder, None),
    }


def descendants(pid):
    """Every process under pid (the decode helper and its children), through the kernel's child lists."""
    out, todo = [], [pid]
    while todo:
        parent = todo.pop()
        try:
            tasks = os.listdir("/proc/%d/task" % parent)
        except OSError:
            continue
        for task in tasks:
            try:
                with open("/proc/%d/task/%s/children" % (parent, task)) as f:
                    children = [int(c) for c in f.read().split()]
            except OSError:
                continue
            out += children
            todo += children
    return out


def resident_mib(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) // 1024
    except OSError:
        pass
    return 0


# --- the peer's own requests (run inside the peer's namespace by this script) -----------------------

def https_from(host, port, source):
    """An HTTPS connection from this source address (any with none)."""
    conn = wsb.https(host, port)
    if source:
        conn.source_address = (source, 0)
    return conn


def push_image(host, port, pair_id, path, extension, source=None):
    """A paste request announcing the file as its image part, then the upload of its raw bytes."""
    with open(path, "rb") as f:
        data = f.read()
    mime = {"png": "image/png", "jpg": "image/jpeg", "gif": "image/gif", "tiff": "image/tiff",
            "webp": "image/webp", "bmp": "image/bmp"}[extension]
    body = {"pairId": pair_id, "imageId": "i",
            "files": {"i": {"id": "i", "fileName": extension, "size": len(data), "fileType": mime}}}
    conn = https_from(host, port, source)
    try:
        conn.request("POST", "/corvel/vantor/paste", body=json.dumps(body).encode(),
                     headers={"Content-Type": "application/json"})
        answer = conn.getresponse()
        text = answer.read().decode(errors="replace")
    finally:
        conn.close()
    if answer.status != 200:
        print("paste: %d %s" % (answer.status, text))
        return 1
    session = json.loads(text)
    query = "fileId=i&token=%s&sessionId=%s" % (session["files"]["i"], session["sessionId"])
    conn = https_from(host, port, source)
    try:
        conn.request("POST", "/corvel/vantor/upload?" + query, body=data,
                     headers={"Content-Type": "application/octet-stream"})
        answer = conn.getresponse()
        text = answer.read().decode(errors="replace")
    finally:
        conn.close()
    print("paste: 200, upload of %d bytes: %d %s" % (len(data), answer.status, text))
    return 0 if answer.status == 200 else 1


# --- the measuring side ------------------------------------------------------------------------------

class Bench(wsb.Bench):
    PEER_SCRIPT = os.path.abspath(__file__)

    def __init__(self, args, data):
        super().__init__(args, data)
        self.runs = []


    # --- one run: the app, a meter of its peak memory, the pairing ---------------------------------
    def start(self, name, prefs=None, history=None):
        self.peak = -1
        self.together = -1
        self.sampling = True
        self.results_from = len(self.results)
        super().start(name, prefs, history)
        self.sampler = threading.Thread(target=self.sample, daemon=True)
        self.sampler.start()

    def stop(self):
        self.sampling = False
        super().stop()

    def sample(self):
        """VmHWM while the app runs: the figure of an app that ended is its last sample."""
        while self.sampling and self.desk.app_proc.poll() is None:
            self.memory()
            time.sleep(0.02)

    def memory(self):
        rss, peak = super().memory()
        self.peak = max(self.peak, peak)
        together = rss + sum(resident_mib(pid) for pid in descendants(self.desk.app_proc.pid))
        self.together = max(self.together, together)
        return rss, self.peak

    def pair(self):
        """The node asks, the app's request page approves; the token the app issued to the node."""
        self.node = wsb.Node(self.hosts.names[1], self.node_binary, self.work)
        self.node.proc.stdin.write("pair %s %d\n" % (APP_ADDRESS, self.port))
        self.node.proc.stdin.flush()
        self.desk.press("the Approve button", "approveButton", lambda: not self.desk.shown("approveButton"))
        self.node.wait(r"^pair done", 60)
        pair_id = self.pair_id()
        self.settle()
        return pair_id

    def push(self, pair_id, path, extension):
        return lambda: self.in_peer("--push", APP_ADDRESS, self.port, pair_id, path, extension)

    def ended(self):
        code = self.desk.app_proc.poll()
        if code is None:
            return None
        return "killed by signal %d (%s)" % (-code, signal.Signals(-code).name) if code < 0 else "exit code %d" % code

    def finish(self, name, thumbs=None):
        """The run's figures, taken before its app goes."""
        ended = self.ended()
        stalls = [r[1] for r in self.results[self.results_from:] if r[1] is not None]
        last = [line for line in self.desk.log().splitlines() if line.strip()][-3:] if ended else []
        self.runs.append({"run": name, "up": ended is None, "ended": ended, "peak": self.peak,
                          "together": self.together,
                          "stall": max(stalls) if stalls else None, "thumbs": thumbs or [], "last": last})

    # --- runs --------------------------------------------------------------------------------------
    def run_pngbomb(self):
        thumbs = None
        try:
            self.start("pngbomb")
            pair_id = self.pair()
            self.measured("pngbomb: pushed as a paste's image", self.push(pair_id, self.data["bomb"], "png"),
                          until=lambda: self.desk.shown("snackBarMessage"), note="(until the app's snack bar)")
            self.go_tab(0)
            e2e.wait_until("the clipboard tab", lambda: self.on_tab(0))
            self.measured("pngbomb: opening History", lambda: self.go_tab(1),
                          until=lambda: self.on_tab(1) and self.thumbnails_done(1),
                          note=lambda: "(%d thumbnails and %d broken icons in view)" % tuple(self.thumb_counts))
        finally:
            self.finish("pngbomb", thumbs)
            self.stop()

    def image_rows(self):
        """The rows in view that show an image, top down, each as (thumbnail shown, broken icon shown)."""
        items = self.desk.items()
        out = []
        for row in sorted(self.desk.shown(wsb.ROW_NAME, items=items), key=lambda r: r["y"]):
            box = row["shown"]

            def inside(item):
                return box["y"] <= item["y"] + item["h"] // 2 <= box["y"] + box["h"] and item["shown"]["h"] > 1
            images = [i for i in items if i["name"] in wsb.THUMBNAIL_NAMES and inside(i)]
            broken = [i for i in items if i["name"] in wsb.BROKEN_NAMES and inside(i) and i["opacity"] > 0]
            if images or broken:
                out.append((any(i["opacity"] > 0 for i in images), bool(broken)))
        return out

    def small_shown(self):
        """Every small image's row (below the hostile ones) shows its thumbnail."""
        rows = self.image_rows()
        if time.monotonic() > self.next_report:
            self.next_report = time.monotonic() + 15
            print("  rows in view (thumbnail, broken icon): %s" % rows, flush=True)
        if len(rows) < HOSTILE_JPEGS + SMALL_IMAGES:
            return False
        self.hostile_done = sum(1 for shown, broken in rows[:HOSTILE_JPEGS] if shown or broken)
        if self.hostile_done == HOSTILE_JPEGS and self.hostile_at is None:
            self.hostile_at = time.monotonic()
        return all(shown for shown, _ in rows[HOSTILE_JPEGS:HOSTILE_JPEGS + SMALL_IMAGES])

    def open_history(self):
        self.opened = time.monotonic()
        self.go_tab(1)

    def hostile_shown(self):
        if self.hostile_at is None:
            rows = self.image_rows()[:HOSTILE_JPEGS]
            if len(rows) == HOSTILE_JPEGS and all(shown or broken for shown, broken in rows):
                self.hostile_at = time.monotonic()
        return self.hostile_at is not None

    def run_jpegscans(self):
        self.run_hostile_history("jpegscans", self.data["scans"], "jpg")

    def run_gifloop(self):
        self.run_hostile_history("gifloop", self.data["gifloop"], "gif")

    def run_tiffstrips(self):
        self.run_hostile_history("tiffstrips", self.data["tiffstrips"], "tiff")

    def run_webpgroups(self):
        self.run_hostile_history("webpgroups", self.data["webpgroups"], "webp")

    def run_webpframes(self):
        self.run_hostile_history("webpframes", self.data["webpframes"], "webp")

    def run_pngbombrows(self):
        self.run_hostile_history("pngbombrows", self.data["bomb"], "png")

    def run_bmprle(self):
        self.run_hostile_history("bmprle", self.data["bmprle"], "bmp")

    def run_hostile_history(self, name, hostile, extension):
        """The hostile file pushed as a paste's image while three more of it and two small PNGs are in
        History; then History opened twice, timed until the small images' thumbnails show."""
        fingerprint = uuid.uuid4().hex + uuid.uuid4().hex
        history = []
        for i in range(HOSTILE_JPEGS - 1):
            history.append((self.history_entry("IMG_2026-12-17_06.0%d.00.%s" % (5 - i, extension), fingerprint,
                                               1 + i), hostile))
        for i, path in enumerate(self.data["small"]):
            history.append((self.history_entry("IMG_2026-12-17_05.5%d.00.png" % (5 - i), fingerprint, 10 + i), path))
        thumbs = []
        try:
            # Tall enough to show every row at once: the hostile ones on top, the small ones below.
            self.start(name, prefs={"window_dimensions": json.dumps(WINDOW)}, history=history)
            pair_id = self.pair()
            self.measured("%s: pushed as a paste's image" % name, self.push(pair_id, hostile, extension),
                          until=lambda: self.desk.shown("snackBarMessage"), note="(until the app's snack bar)")
            for visit in ("first", "second"):
                self.go_tab(0)
                e2e.wait_until("the clipboard tab", lambda: self.on_tab(0))
                self.hostile_done = 0
                self.next_report = time.monotonic() + 15
                self.opened = None
                self.hostile_at = None
                self.measured("%s: opening History, %s visit" % (name, visit), self.open_history,
                              until=lambda: self.on_tab(1) and self.small_shown(),
                              note=lambda: "(%d small thumbnails; %d of the %d hostile rows done by then)" % (
                                  SMALL_IMAGES, self.hostile_done, HOSTILE_JPEGS))
                thumbs.append(self.results[-1][2])
                try:
                    e2e.wait_until("the hostile rows", self.hostile_shown, timeout=LONG)
                    print("  the hostile rows showed a thumbnail or broken icon %.1f s after History was opened"
                          % (self.hostile_at - self.opened), flush=True)
                except e2e.StepFailed as e:
                    print("  the hostile rows: %s" % e, flush=True)
        finally:
            self.finish(name, thumbs)
            self.stop()

    def run_pngflood(self):
        """FLOOD valid one-colour 5600 x 5600 PNGs pushed one after another; then the window settles."""
        try:
            self.start("pngflood")
            pair_id = self.pair()
            # The app takes 20 transfers a minute from one address: the peer's pushes come from several.
            sources = ["192.168.77.%d" % (10 + i) for i in range(FLOOD_ADDRESSES)]
            for source in sources:
                subprocess.run(["ip", "-n", self.hosts.names[1], "addr", "add", source + "/24", "dev",
                                self.hosts.links[1]], check=True)
            self.measured("pngflood: %d pushes of a 5600 x 5600 PNG" % FLOOD,
                          lambda: self.in_peer("--flood", APP_ADDRESS, self.port, pair_id, self.data["flat"], "png",
                                               FLOOD, ",".join(sources)), until=lambda: True)
            self.measured("pngflood: until the window comes to rest", self.settle, until=lambda: True)
        finally:
            self.finish("pngflood")
            self.stop()

    def run_ordinary(self):
        """History's first visit with PHOTOS photos and SCREENSHOTS screenshots, side by side: timed until
        every image row in view shows its thumbnail."""
        fingerprint = uuid.uuid4().hex + uuid.uuid4().hex
        history = []
        for i, path in enumerate(self.data["ordinary"]):
            extension = "jpg" if path.endswith(".jpg") else "png"
            history.append((self.history_entry("IMG_2026-12-17_%02d.%02d.00.%s" % (4 + i // 60, i % 60, extension),
                                               fingerprint, 1 + i), path))
        # Photos and screenshots take turns, newest first.
        photos = [h for h in history if h[0]["imageFile"].endswith(".jpg")]
        shots = [h for h in history if h[0]["imageFile"].endswith(".png")]
        history = [h for pair in zip(photos, shots) for h in pair]
        thumbs = []
        try:
            self.start("ordinary", prefs={"window_dimensions": json.dumps(WINDOW)}, history=history)
            self.opened = None
            self.measured("ordinary: opening History, first visit", self.open_history,
                          until=lambda: self.on_tab(1) and self.thumbnails_done(4),
                          note=lambda: "(%d thumbnails and %d broken icons in view)" % tuple(self.thumb_counts))
            thumbs.append(self.results[-1][2])
        finally:
            self.finish("ordinary", thumbs)
            self.stop()

    def main(self):
        runs = {"pngbomb": self.run_pngbomb, "jpegscans": self.run_jpegscans, "gifloop": self.run_gifloop,
                "tiffstrips": self.run_tiffstrips, "webpgroups": self.run_webpgroups,
                "webpframes": self.run_webpframes, "pngbombrows": self.run_pngbombrows, "bmprle": self.run_bmprle,
                "pngflood": self.run_pngflood, "ordinary": self.run_ordinary}
        status = 0
        # A busy machine: processes that spin on the CPU until the runs end.
        spinners = [subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(self.args.busy)]
        try:
            return self.run_all(runs)
        finally:
            for spinner in spinners:
                spinner.kill()
                spinner.wait()

    def run_all(self, runs):
        status = 0
        load = os.getloadavg()
        for round_number in range(1, self.args.rounds + 1):
            for name in self.args.only.split(","):
                print("== %s, round %d" % (name, round_number), flush=True)
                try:
                    runs[name]()
                except (Failed, e2e.StepFailed) as e:
                    print("FAILED %s: %s" % (name, e), flush=True)
                    if self.runs and self.runs[-1]["run"] == name and not self.runs[-1]["up"]:
                        continue
                    status = 1
        print("\nsteps (goal: no stall over %d ms)" % STALL_GOAL_MS)
        for case, stall, shown_s, note in self.results:
            figure = "%9.1f ms" % stall if stall is not None else "        - "
            print("  %-48s %s%s%s" % (case, figure, ("   shown after %.2f s" % shown_s) if shown_s is not None
                                       else "", ("   " + note) if note else ""))
        print("\nruns%s (goal: the app up, its peak memory under %d MiB and with its helper under %d MiB (sampled "
              "resident memory of the app and every process under it, added up), no stall over %d ms, the small "
              "thumbnails within %.0f s); load average %.1f at the start, %.1f at the end"
              % (" beside %d spinning processes" % self.args.busy if self.args.busy else "", APP_MEMORY_GOAL_MIB,
                 MEMORY_GOAL_MIB, STALL_GOAL_MS, THUMBS_GOAL_S, load[0], os.getloadavg()[0]))
        print("  %-10s %-30s %12s %16s %18s  %s" % ("run", "app up", "peak memory", "with helper", "longest stall",
                                                   "thumbnails"))
        for r in self.runs:
            up = "yes" if r["up"] else "no, " + r["ended"]
            peak = "%d MiB%s" % (r["peak"], "" if 0 <= r["peak"] < APP_MEMORY_GOAL_MIB else " (over)")
            together = "%d MiB%s" % (r["together"], "" if 0 <= r["together"] < MEMORY_GOAL_MIB else " (over)")
            stall = "-" if r["stall"] is None else "%.1f ms%s" % (r["stall"], "" if r["stall"] <= STALL_GOAL_MS
                                                                    else " (over)")
            thumbs = ", ".join("-" if t is None else "%.2f s%s" % (t, "" if t <= THUMBS_GOAL_S else " (over)")
                               for t in r["thumbs"]) or "-"
            print("  %-10s %-30s %12s %16s %18s  %s" % (r["run"], up, peak, together, stall, thumbs))
            for line in r["last"]:
                print("      the app's last words: %s" % line[:200])
        return status


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--flood":
        host, port, pair_id, path, extension, count, sources = sys.argv[2:9]
        sources = sources.split(",")
        for i in range(int(count)):
            if push_image(host, int(port), pair_id, path, extension, sources[i % len(sources)]):
                return 1
        return 0
    if len(sys.argv) > 1 and sys.argv[1] == "--push":
        host, port, pair_id, path, extension = sys.argv[2:7]
        return push_image(host, int(port), pair_id, path, extension)

    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.environ.get("LOOMTIDE_BUILD_DIR", os.path.join(ROOT, "build")))
    parser.add_argument("--data", help="where the generated files are kept (default BUILD/bench-data)")
    parser.add_argument("--only", default="pngbomb,jpegscans,gifloop,tiffstrips,webpgroups,webpframes,pngflood,"
                        "ordinary")
    parser.add_argument("--rounds", type=int, default=1, help="how many times each run is made")
    parser.add_argument("--busy", type=int, default=0, help="processes spinning on the CPU beside the runs")
    parser.add_argument("--keep", action="store_true", help="keep each run's folder (logs, data folders)")
    parser.add_argument("--memory-limit", type=float, default=4.0,
                        help="the app's address-space limit in GiB (0: none), so that a runaway app fails "
                        "alone instead of the machine's other work")
    args = parser.parse_args()
    if not wsb.ready_to_run("hostile_image_bench", args, ["prlimit"]):
        return 1
    data = make_data(args.data or os.path.join(args.build, "bench-data"))
    # Each run's folder (the app's data, its hooks' socket) beside the build, away from others' /tmp sweeps.
    tempfile.tempdir = os.path.join(args.build, "bench-runs")
    os.makedirs(tempfile.tempdir, exist_ok=True)
    return Bench(args, data).main()


if __name__ == "__main__":
    sys.exit(main())
