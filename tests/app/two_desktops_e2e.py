#!/usr/bin/env python3
"""Two real apps on two desktops, driven as a person would.

Each desktop is a network namespace (joined to the other by a veth pair) with its own Xvfb, window
manager (openbox), tray host (trayer), HOME and XDG folders, and the `loomtide` app. The test reads
each window through the app's test hooks (LOOMTIDE_TEST_HOOKS, a local socket) and acts only through
the display: xdotool clicks and wheel turns, xclip for the clipboard of another program.

    two_desktops_e2e.py LOOMTIDE_BINARY

Scenario: A's first start shows the welcome pages and the test gets through them; A pairs with B
from the device picker and B approves on its request page; A copies a text and sends it with B's
Paste; B's clipboard and history hold it; B fetches A's image with Copy; A's history shows both
entries under B's chip; Arabic mirrors A's window and renames its tray menu; the tray's Quit ends A
with the exit announcement and B's card for A goes away.

On failure it names the step, lists what each window showed and keeps screenshots and logs in a
folder it prints. Namespaces, displays and processes go in every case.
"""

import json
import os
import random
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import traceback
import zlib

# Generous: a loaded two-core machine renders and answers slowly.
STEP_TIMEOUT = 45.0
POLL = 0.2
# The whole run ends well inside ctest's time-out (300 s), so this script always cleans up itself.
TOTAL_TIMEOUT = 240.0
STARTED = time.monotonic()

TEXT = "Loomtide e2e: hello from A \u2013 " + str(random.randrange(10**6))
ARABIC_QUIT = "\u0625\u0646\u0647\u0627\u0621"  # "Quit" in assets/i18n/ar.json
ARABIC_SHOW = "\u0625\u0638\u0647\u0627\u0631 Loomtide"
def shown_name(name):
    """A peer's name as the window shows it: set apart from the text around it."""
    return "\u2068" + name + "\u2069"


ARABIC_NAME = "\u0627\u0644\u0639\u0631\u0628\u064a\u0629"  # the language's own name


class StepFailed(Exception):
    pass


class AppEnded(StepFailed):
    """An app that ended will not show what is awaited: no point in polling on."""


class Terminated(BaseException):
    """The test's time-out ended it: not a failure to poll again."""


def run(cmd, check=True, timeout=20, **kwargs):
    # A tool that hangs on a busy display counts as a failed try, never as a hung test.
    try:
        kwargs.setdefault("stderr", subprocess.STDOUT)
        result = subprocess.run(cmd, stdout=subprocess.PIPE, timeout=timeout, **kwargs)
    except subprocess.TimeoutExpired:
        if check:
            raise StepFailed("%s did not end within %d s" % (" ".join(cmd), timeout))
        return subprocess.CompletedProcess(cmd, -1, b"")
    if check and result.returncode != 0:
        raise StepFailed("%s failed (%d): %s" % (" ".join(cmd), result.returncode,
                                                 result.stdout.decode(errors="replace").strip()))
    return result


def wait_until(what, condition, timeout=STEP_TIMEOUT):
    """Polls condition() until it gives a true value, which it returns; fails naming what."""
    deadline = min(time.monotonic() + timeout, STARTED + TOTAL_TIMEOUT)
    last_error = None
    while True:
        try:
            value = condition()
            if value:
                return value
        except AppEnded:
            raise
        except StepFailed as e:
            last_error = e
        if time.monotonic() > deadline:
            raise StepFailed("timed out after %.0f s waiting for %s%s" % (
                timeout, what, (" (last error: %s)" % last_error) if last_error else ""))
        time.sleep(POLL)


def png_bytes(width, height, rgb):
    """A small solid PNG, made here so the test needs no image tools."""
    raw = b"".join(b"\x00" + bytes(rgb) * width for _ in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xffffffff)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def png_size(data):
    if len(data) < 24 or data[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", data[16:24])


class Desktop:
    """One test host: a namespace, a display with window manager and tray host, and the app."""

    def __init__(self, name, netns, work, app):
        self.name = name
        self.netns = netns
        self.work = os.path.join(work, name)
        self.app = app
        self.procs = []
        self.app_proc = None
        self.display = None
        self.socket_path = os.path.join(self.work, "hooks.sock")
        self.log_path = os.path.join(self.work, "app.log")
        for sub in ("home", "data", "config", "cache", "run"):
            os.makedirs(os.path.join(self.work, sub), mode=0o700, exist_ok=True)
        self.prefs = os.path.join(self.work, "data", "Loomtide", "Loomtide", "preferences.json")
        # The display and every X client of this desktop live in its namespace: they meet on the X
        # server's abstract socket there, never on a socket file in /tmp that another namespace's
        # server may hold under the same number.
        self.inside = ["ip", "netns", "exec", netns]

    # --- processes -----------------------------------------------------------------------------
    def spawn(self, cmd, log, env=None):
        out = open(os.path.join(self.work, log), "wb")
        proc = subprocess.Popen(cmd, stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                env=env, start_new_session=True)
        out.close()
        self.procs.append(proc)
        return proc

    def x_env(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        return env

    def start_display(self):
        read_fd, write_fd = os.pipe()
        out = open(os.path.join(self.work, "xvfb.log"), "wb")
        proc = subprocess.Popen(self.inside + ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24",
                                 "-nolisten", "tcp"], stdout=out, stderr=subprocess.STDOUT,
                                pass_fds=(write_fd,), start_new_session=True)
        out.close()
        self.procs.append(proc)
        os.close(write_fd)
        number = b""
        deadline = time.monotonic() + STEP_TIMEOUT
        while not number.endswith(b"\n"):
            if time.monotonic() > deadline or proc.poll() is not None:
                os.close(read_fd)
                raise StepFailed("Xvfb of %s did not start" % self.name)
            if not select.select([read_fd], [], [], POLL)[0]:
                continue
            chunk = os.read(read_fd, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_fd)
        self.display = ":" + number.decode().strip()
        env = self.x_env()
        wait_until("Xvfb of %s to take clients" % self.name,
                   lambda: run(self.inside + ["xdotool", "getdisplaygeometry"], check=False, env=env).returncode == 0)
        openbox = [self.spawn(self.inside + ["openbox", "--sm-disable"], "openbox.log", env), time.monotonic()]

        def window_manager():
            if run(self.inside + ["wmctrl", "-m"], check=False, timeout=5, env=env).returncode == 0:
                return True
            # A window manager that gave up, or hangs, on a busy display gets another go.
            if openbox[0].poll() is not None or time.monotonic() - openbox[1] > 15:
                if openbox[0].poll() is None:
                    os.killpg(openbox[0].pid, signal.SIGKILL)
                    openbox[0].wait()
                openbox[:] = [self.spawn(self.inside + ["openbox", "--sm-disable"], "openbox.log", env),
                              time.monotonic()]
            return False
        wait_until("openbox on %s" % self.name, window_manager)
        self.spawn(self.inside + ["trayer", "--edge", "top", "--align", "left", "--widthtype", "request", "--height", "24",
                    "--SetDockType", "true"], "trayer.log", env)
        wait_until("trayer on %s" % self.name,
                   lambda: run(self.inside + ["xdotool", "search", "--class", "trayer"], check=False, env=env).returncode == 0)

    def start_app(self, hostname, prefs=None):
        if prefs is not None:
            os.makedirs(os.path.dirname(self.prefs), exist_ok=True)
            with open(self.prefs, "w") as f:
                json.dump(prefs, f)
        env = self.x_env()
        env.update({
            "HOME": os.path.join(self.work, "home"),
            "XDG_DATA_HOME": os.path.join(self.work, "data"),
            "XDG_CONFIG_HOME": os.path.join(self.work, "config"),
            "XDG_CACHE_HOME": os.path.join(self.work, "cache"),
            "XDG_RUNTIME_DIR": os.path.join(self.work, "run"),
            "QT_QPA_PLATFORM": "xcb",
            "LOOMTIDE_TEST_HOOKS": self.socket_path,
            "LOOMTIDE_IN_TEST_NAMESPACE": "1",
        })
        # Its own host name (the device's default name) in its own UTS namespace; exec keeps the pid.
        self.app_proc = self.spawn(["ip", "netns", "exec", self.netns, "unshare", "-u", "sh", "-c",
                                    'hostname "$1" && shift && exec "$@"', "sh", hostname]
                                   + os.environ.get("LOOMTIDE_E2E_WRAP", "").split() + [self.app, "-v"],
                                   "app.log", env)

    def log(self):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def stop(self):
        for proc in reversed(self.procs):
            if proc.poll() is None:
                try:
                    os.killpg(proc.pid, signal.SIGTERM)
                except OSError:
                    pass
        deadline = time.monotonic() + 5
        for proc in reversed(self.procs):
            try:
                proc.wait(max(0.1, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(proc.pid, signal.SIGKILL)
                except OSError:
                    pass
                proc.wait()

    # --- hooks ---------------------------------------------------------------------------------
    def hook(self, request, timeout=20.0):
        if self.app_proc is not None and self.app_proc.poll() is not None:
            raise AppEnded("the app of %s has ended (code %s)" % (self.name, self.app_proc.returncode))
        conn = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        conn.settimeout(timeout)
        try:
            conn.connect(self.socket_path)
            conn.sendall(request.encode() + b"\n")
            data = b""
            while not (data == b"end\n" or data.endswith(b"\nend\n")):
                chunk = conn.recv(65536)
                if not chunk:
                    raise StepFailed("the hooks of %s closed the connection" % self.name)
                data += chunk
        except OSError as e:
            raise StepFailed("the hooks of %s did not answer %r: %s" % (self.name, request, e))
        finally:
            conn.close()
        lines = data.decode("utf-8").split("\n")[:-2]
        for line in lines:
            if line.startswith("error:"):
                raise StepFailed("%s hooks: %s" % (self.name, line))
        return lines

    def items(self):
        return [json.loads(line) for line in self.hook("items")]

    def window(self):
        return json.loads(self.hook("window")[0])

    def tray(self):
        return json.loads(self.hook("tray")[0])

    def shown(self, name, text=None, items=None, contains=False):
        """The named items a person can see now: shown on screen, not faded out."""
        found = []
        for item in self.items() if items is None else items:
            if item["name"] != name or item["opacity"] < 0.5:
                continue
            if item["shown"]["w"] < 2 or item["shown"]["h"] < 2:
                continue
            if text is not None:
                value = item.get("text", "")
                if (text not in value) if contains else (value != text):
                    continue
            found.append(item)
        return found

    def wait_shown(self, what, name, text=None, contains=False, timeout=STEP_TIMEOUT):
        return wait_until("%s: %s" % (self.name, what),
                          lambda: self.shown(name, text, contains=contains), timeout)[0]

    def wait_gone(self, what, name, text=None, timeout=STEP_TIMEOUT):
        wait_until("%s: %s" % (self.name, what), lambda: not self.shown(name, text), timeout)

    def settled(self, what, name, text=None, contains=False):
        """The item once it stands still and fully shown: a press during a page's or a dialog's
        transition may be lost."""
        seen = []

        def still():
            found = self.shown(name, text, contains=contains)
            if not found or found[0]["opacity"] < 0.99:
                seen.clear()
                return None
            seen.append(found[0]["shown"])
            return found[0] if len(seen) >= 3 and seen[-1] == seen[-2] == seen[-3] else None
        return wait_until("%s: %s" % (self.name, what), still)

    def press(self, what, name, done, text=None, contains=False, attempts=3):
        """Clicks the item once settled until done() holds; another click only while it has not."""
        for attempt in range(attempts):
            self.click(self.settled(what, name, text, contains))
            try:
                return wait_until("%s: %s to take effect" % (self.name, what), done,
                                  timeout=STEP_TIMEOUT if attempt == attempts - 1 else 8)
            except StepFailed:
                if attempt == attempts - 1:
                    raise
        return None

    def card_action(self, what, name, button, started, attempts=3):
        """Presses a button of the named device's card. While a scan runs, its placeholder stands
        above the cards and goes when the scan ends, moving them up: a press at that moment meets
        nothing. So the press waits for the placeholder to go, and is made again only while the app's
        log shows the action has not started: a second press during it would ask to cancel it."""
        before = self.log().count(started)
        for attempt in range(attempts):
            self.wait_gone("no scan's placeholder above the cards", "device-placeholder")
            card = self.settled("%s's card" % name, "deviceName", name)
            target = wait_until("%s: %s" % (self.name, what), lambda: [
                b for b in self.shown(button) if abs(b["y"] - card["y"]) < 200])[0]
            self.click(target)
            try:
                return wait_until("%s: %s to start" % (self.name, what),
                                  lambda: self.log().count(started) > before,
                                  timeout=STEP_TIMEOUT if attempt == attempts - 1 else 10)
            except StepFailed:
                if attempt == attempts - 1:
                    raise
        return None

    # --- input ---------------------------------------------------------------------------------
    def xdotool(self, *args):
        return run(self.inside + ["xdotool"] + [str(a) for a in args], env=self.x_env())

    def pointer_to(self, item):
        box = item["shown"]
        x, y = box["x"] + box["w"] // 2, box["y"] + box["h"] // 2
        self.xdotool("mousemove", "--window", self.window()["id"], x, y)

    def click(self, item):
        self.pointer_to(item)
        self.xdotool("click", "1")

    def scroll_into_view(self, what, name, over, text=None, down=True):
        """Turns the wheel over the item named over until the item named name shows whole."""
        def whole():
            items = self.items()
            for item in self.shown(name, text, items=items):
                if item["shown"]["h"] >= item["h"] - 1:
                    return item
            for area in self.shown(over, items=items):
                self.pointer_to(area)
                self.xdotool("click", "5" if down else "4")
            return None
        return wait_until("%s: %s" % (self.name, what), whole)

    def clipboard(self, target=None):
        cmd = self.inside + ["xclip", "-selection", "clipboard", "-o"] + (["-t", target] if target else [])
        result = run(cmd, check=False, env=self.x_env(), stderr=subprocess.DEVNULL)
        return result.stdout if result.returncode == 0 else None

    def copy(self, data, target=None):
        # xclip stays behind as the owner, as a person's other program would.
        cmd = self.inside + ["xclip", "-selection", "clipboard", "-i"] + (["-t", target] if target else [])
        try:
            subprocess.run(cmd, input=data, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           env=self.x_env(), check=True, timeout=20)
        except (subprocess.SubprocessError, OSError) as e:
            raise StepFailed("xclip could not take %s's clipboard: %s" % (self.name, e))

    def tray_icon(self):
        """The app's icon docked in trayer: a small window of the app's at the top of the screen."""
        found = run(self.inside + ["xdotool", "search", "--onlyvisible", "--pid", str(self.app_proc.pid)], check=False,
                    env=self.x_env()).stdout.decode().split()
        for wid in found:
            geometry = run(self.inside + ["xdotool", "getwindowgeometry", "--shell", wid], check=False, env=self.x_env())
            values = dict(line.split("=", 1) for line in geometry.stdout.decode().split() if "=" in line)
            try:
                x, y, w, h = (int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
            except (KeyError, ValueError):
                continue
            if w <= 64 and h <= 64 and y < 30:
                return x + w // 2, y + h // 2
        return None

    # --- failure report ------------------------------------------------------------------------
    def report(self, keep):
        print("--- what %s showed" % self.name)
        try:
            for item in self.items():
                box = item["shown"]
                if box["w"] > 0 and box["h"] > 0 and item["opacity"] > 0:
                    text = (" text=%s" % json.dumps(item["text"], ensure_ascii=False)) if item.get("text") else ""
                    print("  %s at %d,%d %dx%d%s%s" % (item["name"], box["x"], box["y"], box["w"], box["h"],
                                                     " rtl" if item["rtl"] else "", text))
            print("  tray: %s" % json.dumps(self.tray(), ensure_ascii=False))
            shot = os.path.join(keep, "%s.png" % self.name)
            self.hook("shot " + shot)
            print("  screenshot: %s" % shot)
        except StepFailed as e:
            print("  (no answer: %s)" % e)
        for log in ("app.log", "xvfb.log", "openbox.log", "trayer.log"):
            path = os.path.join(self.work, log)
            if os.path.exists(path):
                shutil.copy(path, os.path.join(keep, "%s-%s" % (self.name, log)))
        print("--- %s's log, last lines (all of it in %s)" % (self.name, keep))
        for line in self.log().splitlines()[-40:]:
            print("  " + line)


class Hosts:
    """Two network namespaces with names of this run, joined by a veth pair, lo up in each."""

    def __init__(self):
        suffix = "%06x" % random.randrange(1 << 24)
        self.names = ["lt%sa" % suffix, "lt%sb" % suffix]
        self.links = ["lt%sva" % suffix, "lt%svb" % suffix]
        self.addresses = ["192.168.77.1", "192.168.77.2"]
        self.made = []

    def make(self):
        for ns in self.names:
            run(["ip", "netns", "add", ns])
            self.made.append(ns)
        run(["ip", "link", "add", self.links[0], "netns", self.names[0], "type", "veth", "peer", "name",
             self.links[1], "netns", self.names[1]])
        for ns, link, address in zip(self.names, self.links, self.addresses):
            run(["ip", "-n", ns, "link", "set", "lo", "up"])
            run(["ip", "-n", ns, "addr", "add", address + "/24", "dev", link])
            run(["ip", "-n", ns, "link", "set", link, "up"])
            run(["ip", "-n", ns, "route", "add", "224.0.0.0/4", "dev", link])

    def remove(self):
        for ns in self.made:
            run(["ip", "netns", "delete", ns], check=False)
        self.made = []


class Scenario:
    def __init__(self, app):
        self.app = app
        self.work = tempfile.mkdtemp(prefix="loomtide-two-desktops-")
        self.hosts = Hosts()
        self.a = Desktop("A", self.hosts.names[0], self.work, app)
        self.b = Desktop("B", self.hosts.names[1], self.work, app)
        self.step_name = "setting up"

    def step(self, name):
        self.step_name = name
        print("step: %s" % name, flush=True)

    TABS = ["clipboardTab", "historyTab", "devicesTab", "settingsTab", "aboutTab"]

    def go_tab(self, desktop, index):
        """Chooses a home tab by its destination: the side panel's when wide, the bottom bar's when compact."""
        if desktop.shown(self.TABS[index]):
            return
        items = desktop.items()
        name = "destination%d" % index
        if not desktop.shown(name, items=items) and desktop.shown("bottomDestination%d" % index, items=items):
            name = "bottomDestination%d" % index
        desktop.press("the destination of tab %d" % index, name, lambda: desktop.shown(self.TABS[index]))

    def run(self):
        self.step("two hosts, each with a display, a window manager and a tray host")
        self.hosts.make()
        self.a.start_display()
        self.b.start_display()

        self.step("B starts (welcome done before) and A starts for the first time")
        self.b.start_app("desk-b", {"version": 3, "welcome_completed": True, "alias": "Desk B"})
        self.a.start_app("desk-a")
        for d in (self.a, self.b):
            wait_until("%s: the app's window and hooks" % d.name, lambda d=d: d.window()["visible"])

        self.step("A shows the welcome pages; the bottom button leads through them to the home page")
        self.a.wait_shown("the welcome page", "welcomePage")
        self.a.wait_shown("the welcome button", "welcomeButton")

        def slide_x():
            slides = [i for i in self.a.items() if i["name"] == "welcomeSlide0"]
            return slides[0]["x"] if slides else None

        for _ in range(10):
            items = self.a.items()
            if not self.a.shown("welcomePage", items=items):
                break
            last = bool(self.a.shown("welcome_get_started", items=items))
            if last:
                self.a.press("Get started", "welcomeButton", lambda: not self.a.shown("welcomePage"))
                break
            before = slide_x()
            self.a.click(self.a.settled("the welcome button", "welcomeButton"))
            # The next slide moves in: one press per settled slide (a press while it moves may be lost).
            try:
                wait_until("A: the next slide", lambda: slide_x() != before, timeout=8)
            except StepFailed:
                continue
            positions = []

            def settled():
                positions.append(slide_x())
                return len(positions) >= 3 and positions[-1] == positions[-2] == positions[-3]
            wait_until("A: the slide to settle", settled)
        self.a.wait_gone("the welcome pages to give way to the home page", "welcomePage")
        self.a.wait_shown("the home page's clipboard tab", "clipboardTab")
        prefs = json.load(open(self.a.prefs))
        if prefs.get("welcome_completed") is not True:
            raise StepFailed("A did not store welcome_completed: %s" % prefs)

        self.step("A opens the device picker from the devices tab and chooses B")
        wait_until("A: its server", lambda: "Server started" in self.a.log())
        wait_until("B: its server", lambda: "Server started" in self.b.log())
        self.go_tab(self.a, 2)
        self.a.wait_shown("the devices tab", "thisDeviceCard")
        self.a.press("the devices tab's floating button", "homeFab", lambda: self.a.shown("lookUpRow"))
        self.a.wait_shown("B among the picker's candidates", "candidate0", "Desk B", contains=True)
        self.a.press("B in the picker", "candidate0", lambda: not self.a.shown("lookUpRow"), "Desk B",
                     contains=True, attempts=2)

        self.step("B approves on its pairing request page")
        self.b.wait_shown("the request page naming A", "deviceName", shown_name("desk-a"))
        self.b.press("the Approve button", "approveButton", lambda: not self.b.shown("approveButton"))
        self.a.wait_shown("B as a paired device", "favoriteName", shown_name("Desk B"))

        self.step("A copies a text and sends it with the Paste of B's card")
        self.a.copy(TEXT.encode())
        self.go_tab(self.a, 0)
        self.a.card_action("the Paste of B's card", shown_name("Desk B"), "pasteButton", "Sending /PASTE to Desk B")
        wait_until("B: the text on B's clipboard",
                   lambda: self.b.clipboard() == TEXT.encode())
        self.go_tab(self.b, 1)
        self.b.wait_shown("the text in B's history", "historyRowPreview", TEXT)

        self.step("B fetches A's image with the Copy of A's card")
        image = png_bytes(48, 32, (200, 40, 90))
        self.a.copy(image, "image/png")
        wait_until("A: the image on the clipboard card", lambda: self.a.shown("clipboardThumbnailImage")
                   or self.a.shown("clipboardImageView"))
        self.go_tab(self.b, 0)
        self.b.card_action("the Copy of A's card", shown_name("desk-a"), "copyButton", "Sending /COPY to desk-a")

        def image_on_b():
            targets = self.b.clipboard("TARGETS") or b""
            if b"image/png" not in targets.split():
                return None
            return png_size(self.b.clipboard("image/png") or b"")
        size = wait_until("B: an image on B's clipboard", image_on_b)
        if size != (48, 32):
            raise StepFailed("B's clipboard holds a %dx%d image, A copied 48x32" % size)

        self.step("A's history shows both entries under B's chip")
        self.go_tab(self.a, 1)
        self.a.click(self.a.settled("B's chip", "chipLabel", shown_name("Desk B")))

        def entries_of_b():
            items = self.a.items()
            rows = self.a.shown("historyRowTile", items=items)
            texts = self.a.shown("historyRowPreview", TEXT, items=items)
            images = self.a.shown("historyRowImage", items=items)
            return len(rows) == 2 and texts and images
        wait_until("A: two rows under B's chip, the text and the image", entries_of_b)

        self.step("Arabic: A's window mirrors and its tray menu is renamed")
        tray = self.a.tray()
        if [e["text"] for e in tray["entries"]] != ["Show Loomtide", "Quit"]:
            raise StepFailed("A's tray menu before the change: %s" % tray["entries"])
        self.go_tab(self.a, 3)
        self.a.scroll_into_view("the language tile", "languageTile", "settingsList")
        self.a.press("the language tile", "languageTile", lambda: self.a.shown("languageEntry0"))
        self.a.scroll_into_view("Arabic in the language dialog", "languageEntry2", "languageEntry1", ARABIC_NAME)
        self.a.press("Arabic in the language dialog", "languageEntry2", lambda: not self.a.shown("languageEntry2"),
                     ARABIC_NAME, attempts=2)

        def mirrored():
            items = self.a.items()
            width = self.a.window()["w"]
            first = self.a.shown("destination0", items=items) or self.a.shown("bottomDestination0", items=items)
            # The first destination moves to the right half: the side panel to the right edge, the
            # bottom bar's order reversed.
            return first and first[0]["rtl"] and first[0]["x"] + first[0]["w"] // 2 > width // 2
        wait_until("A: the window mirrored (right-to-left, the first destination on the right)", mirrored)
        wait_until("A: the tray menu in Arabic", lambda: [e["text"] for e in self.a.tray()["entries"]]
                   == [ARABIC_SHOW, ARABIC_QUIT])

        self.step("Quit from A's tray: the exit announcement, and B's card for A goes away")
        self.go_tab(self.b, 0)
        self.b.wait_shown("A's card before A quits", "deviceName", shown_name("desk-a"))
        icon = wait_until("A: the tray icon", self.a.tray_icon)

        quit_entry = None
        for _ in range(4):
            self.a.xdotool("mousemove", icon[0], icon[1], "click", "3")
            try:
                quit_entry = wait_until("A: the tray menu open with its Quit", lambda: [
                    e for e in self.a.tray()["menu"] if e["text"] == ARABIC_QUIT], timeout=10)[0]
                break
            except StepFailed:
                continue
        if quit_entry is None:
            raise StepFailed("A's tray menu did not open on a right click of its icon")
        self.a.xdotool("mousemove", quit_entry["x"] + quit_entry["w"] // 2,
                       quit_entry["y"] + quit_entry["h"] // 2, "click", "1")
        try:
            code = self.a.app_proc.wait(STEP_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise StepFailed("A did not end after the tray's Quit")
        if code != 0:
            raise StepFailed("A ended with %d after the tray's Quit" % code)
        if "[UDP] Exit announcement" not in self.a.log():
            raise StepFailed("A's log shows no exit announcement")
        self.b.wait_gone("A's card to go", "deviceName", shown_name("desk-a"))

    def main(self):
        status = 0
        started = time.monotonic()
        try:
            self.run()
            print("two desktops: every step passed in %.0f s" % (time.monotonic() - started))
        except (Exception, Terminated) as e:  # noqa: BLE001 - every failure is reported with the step
            status = 1
            keep = tempfile.mkdtemp(prefix="loomtide-two-desktops-failure-")
            print("FAIL at step '%s': %s" % (self.step_name, e))
            if not isinstance(e, (StepFailed, Terminated)):
                traceback.print_exc()
            for d in (self.a, self.b):
                if d.display:
                    d.report(keep)
            print("screenshots and logs kept in %s" % keep)
        finally:
            for d in (self.a, self.b):
                d.stop()
            self.hosts.remove()
            shutil.rmtree(self.work, ignore_errors=True)
        return status


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    if os.geteuid() != 0:
        print("FAIL: two desktops need root (ip netns add): run under scripts/test")
        return 1
    for tool in ("ip", "Xvfb", "openbox", "trayer", "xdotool", "wmctrl", "xclip"):
        if shutil.which(tool) is None:
            print("FAIL: %s is missing (scripts/install-deps)" % tool)
            return 1
    scenario = Scenario(os.path.abspath(sys.argv[1]))
    # SIGTERM from ctest's time-out still cleans up.
    def terminated(*_):
        raise Terminated("terminated by a signal (the test's time-out?)")
    signal.signal(signal.SIGTERM, terminated)
    return scenario.main()


if __name__ == "__main__":
    sys.exit(main())
