#!/usr/bin/env python3
"""What the app answered as stored is there after a quit: the real app under Xvfb in one network
namespace, a paired peer (the headless node, and this script's own requests) in another.

    quit_keeps_pastes_e2e.py LOOMTIDE_BINARY LOOMTIDE_NODE_BINARY

The app starts with a long history (a few MB of preferences, so that every write takes a while).
Each round the peer pastes six texts inline, each answered 204, and the app is told to quit at once:
by SIGTERM (as a logout sends), then by the tray menu's Quit. The app must end with code 0, and
after it every answered text is in its history, under the same identity; the next round starts the
app again on that data folder. Last, with the data folder on a full tmpfs (full_disk_wrap.sh), the
peer's inline paste and its pushed image are answered 500 with the system's reason, and after a
restart with space the identity and the history are those from before.
"""

import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "bench"))
import two_desktops_e2e as e2e  # noqa: E402  the desktops and namespaces of the app's end-to-end test
import window_stall_bench as wsb  # noqa: E402  the node and the peer's requests

# The whole run ends inside ctest's time-out, so this script always cleans up itself.
e2e.TOTAL_TIMEOUT = 270.0
e2e.STEP_TIMEOUT = 45.0
APP_ADDRESS = "192.168.77.1"
PASTES = 6
HISTORY_ENTRIES = 150
HISTORY_TEXT = 40 * 1024


def paste_texts(host, port, pair_id, path):
    """In the peer's namespace: each text of the file (one JSON list) pasted inline, in order."""
    with open(path, encoding="utf-8") as f:
        texts = json.load(f)
    statuses = []
    for text in texts:
        body = {"pairId": pair_id, "textId": "t", "files": {"t": {
            "id": "t", "fileName": "txt", "fileType": "text/plain", "size": len(text.encode()), "preview": text}}}
        statuses.append(wsb.post(host, port, "paste", json.dumps(body, ensure_ascii=False).encode()))
    print("statuses %s" % statuses)
    return 0 if all(s == 204 for s in statuses) else 1


def push_on_full_disk(host, port, pair_id, tag):
    """In the peer's namespace: an inline paste, then a pushed file; prints each answer."""
    answers = []
    text = "%s full disk %s" % (tag, "f" * 20000)
    body = {"pairId": pair_id, "textId": "t", "files": {"t": {
        "id": "t", "fileName": "txt", "fileType": "text/plain", "size": len(text.encode()), "preview": text}}}
    answers.append(request(host, port, "/corvel/vantor/paste", json.dumps(body).encode()))
    image = e2e.png_bytes(120, 120, (200, 40, 40)) + b"\0" * 60000
    body = {"pairId": pair_id, "imageId": "i", "files": {"i": {
        "id": "i", "fileName": "png", "fileType": "image/png", "size": len(image)}}}
    status, answer = request(host, port, "/corvel/vantor/paste", json.dumps(body).encode())
    if status != 200:
        answers.append((status, answer))
    else:
        session = json.loads(answer)
        answers.append(request(host, port, "/corvel/vantor/upload?fileId=i&token=%s&sessionId=%s" % (
            session["files"]["i"], session["sessionId"]), image))
    print(json.dumps(answers))
    return 0


def request(host, port, path, body):
    conn = wsb.https(host, port)
    try:
        conn.request("POST", path, body=body, headers={"Content-Type": "application/json"})
        answer = conn.getresponse()
        return answer.status, answer.read().decode(errors="replace")
    finally:
        conn.close()


class Scenario:
    def __init__(self, app, node):
        self.app = app
        self.node_binary = node
        self.work = tempfile.mkdtemp(prefix="loomtide-quit-")
        self.hosts = e2e.Hosts()
        self.desk = e2e.Desktop("app", self.hosts.names[0], self.work, app)
        self.node = None
        self.step_name = "start"
        self.tag = "%06x" % random.randrange(1 << 24)

    def step(self, name):
        self.step_name = name
        print("-- " + name, flush=True)

    def start_app(self, prefs=None):
        self.desk.start_app("quit-desk", prefs)
        e2e.wait_until("the app's window", lambda: self.desk.window()["visible"])
        self.desk.wait_shown("the home page", "clipboardTab")
        found = e2e.wait_until("the app's server", lambda: re.search(r"Server started\. \(Port: (\d+)",
                                                                      self.desk.log()))
        self.port = int(found.group(1))

    def stored(self):
        with open(self.desk.prefs, encoding="utf-8") as f:
            prefs = json.load(f)
        texts = [json.loads(entry).get("text") or "" for entry in prefs.get("history", [])]
        return prefs, texts

    def in_peer(self, *args):
        cmd = ["ip", "netns", "exec", self.hosts.names[1], sys.executable, os.path.abspath(__file__)] + [
            str(a) for a in args]
        result = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
        out = result.stdout.decode(errors="replace").strip()
        if result.returncode != 0:
            raise e2e.StepFailed("%s in the peer failed: %s" % (args[0], out))
        return out

    def paste(self, texts):
        path = os.path.join(self.work, "texts.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(texts, f)
        cmd = ["ip", "netns", "exec", self.hosts.names[1], sys.executable, os.path.abspath(__file__), "--paste",
               APP_ADDRESS, str(self.port), self.pair_id, path]
        result = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
        out = result.stdout.decode(errors="replace").strip()
        if result.returncode != 0:
            raise e2e.StepFailed("the pastes were not all answered 204: %s" % out)

    def quit_by_signal(self):
        self.desk.app_proc.send_signal(signal.SIGTERM)

    def quit_by_tray(self):
        icon = e2e.wait_until("the tray icon", self.desk.tray_icon)
        for _ in range(4):
            self.desk.xdotool("mousemove", icon[0], icon[1], "click", "3")
            try:
                entry = e2e.wait_until("the tray menu open with its Quit", lambda: [
                    e for e in self.desk.tray()["menu"] if e["text"] == "Quit"], timeout=10)[0]
                break
            except e2e.StepFailed:
                continue
        else:
            raise e2e.StepFailed("the tray menu did not open on a right click of its icon")
        self.desk.xdotool("mousemove", entry["x"] + entry["w"] // 2, entry["y"] + entry["h"] // 2, "click", "1")

    def run(self):
        self.step("the app with a long history, paired with the node")
        self.hosts.make()
        self.desk.start_display()
        filler = "h" * HISTORY_TEXT
        history = [json.dumps({"id": "old%d" % i, "text": "old %d %s" % (i, filler), "timestamp":
                               "2026-01-01T10:00:00.000Z", "pasted": True, "files": []}) for i in range(HISTORY_ENTRIES)]
        self.start_app({"version": 3, "welcome_completed": True, "alias": "Quit desk", "multicast_scan": False,
                        "mdns_scan": False, "full_net_scan": False, "history_depth": 1000, "history": history})
        self.node = wsb.Node(self.hosts.names[1], self.node_binary, self.work)
        self.node.proc.stdin.write("pair %s %d\n" % (APP_ADDRESS, self.port))
        self.node.proc.stdin.flush()
        self.desk.press("the Approve button", "approveButton", lambda: not self.desk.shown("approveButton"))
        self.node.wait(r"^pair done", 60)
        self.node.proc.stdin.write("favorites\n")
        self.node.proc.stdin.flush()
        _, seen = self.node.wait(r"^favorites end", 30)
        ids = [m.group(1) for m in (re.match(r"^favorite id=\S+ pairId=(\S+)", line) for line in seen) if m]
        if not ids or ids[0] == "-":
            raise e2e.StepFailed("the node holds no paired favourite: %s" % seen)
        self.pair_id = ids[0]
        fingerprint = e2e.wait_until("the stored identity", lambda: self.stored()[0].get("fingerprint"))

        rounds = [("SIGTERM", self.quit_by_signal), ("the tray's Quit", self.quit_by_tray)]
        for number, (name, quit_now) in enumerate(rounds):
            self.step("%d pastes answered, then a quit at once by %s" % (PASTES, name))
            texts = ["%s round %d paste %d %s" % (self.tag, number, i, "p" * 20000) for i in range(PASTES)]
            began = time.monotonic()
            self.paste(texts)
            answered = time.monotonic()
            print("%d pastes answered in %.2f s" % (PASTES, answered - began), flush=True)
            quit_now()
            try:
                code = self.desk.app_proc.wait(e2e.STEP_TIMEOUT)
            except subprocess.TimeoutExpired:
                raise e2e.StepFailed("the app did not end after %s" % name)
            print("the app ended %.2f s after the last answer" % (time.monotonic() - answered), flush=True)
            if code != 0:
                raise e2e.StepFailed("the app ended with %d after %s" % (code, name))
            prefs, stored = self.stored()
            missing = [t[:40] for t in texts if t not in stored]
            if missing:
                raise e2e.StepFailed("answered but missing after the quit: %s" % missing)
            if prefs.get("fingerprint") != fingerprint:
                raise e2e.StepFailed("the identity changed")

            self.step("the app starts again on the same data after %s" % name)
            self.start_app()
            self.started_cleanly()

        self.step("a full disk: the peer's paste and push are answered 500 with the reason")
        self.quit_by_signal()
        self.desk.app_proc.wait(e2e.STEP_TIMEOUT)
        _, before = self.stored()
        scratch = os.path.join(self.work, "full")
        os.makedirs(scratch)
        os.environ.update({"LOOMTIDE_FULL_DATA": os.path.dirname(self.desk.prefs), "LOOMTIDE_FULL_SCRATCH": scratch,
                           "LOOMTIDE_E2E_WRAP": "sh " + os.path.join(HERE, "full_disk_wrap.sh")})
        try:
            self.start_app()
        finally:
            del os.environ["LOOMTIDE_E2E_WRAP"]
        answers = json.loads(self.in_peer("--full", APP_ADDRESS, self.port, self.pair_id, self.tag).splitlines()[-1])
        print("answers on the full disk: %s" % [(status, answer[:120]) for status, answer in answers])
        for status, answer in answers:
            if status != 500:
                raise e2e.StepFailed("on a full disk the peer was answered %s %s" % (status, answer[:200]))
        upload = answers[-1][1]
        if "No space left on device" not in upload or "WRITE_FAILED" not in upload:
            raise e2e.StepFailed("the push's answer does not give the reason: %s" % upload[:200])
        if "Unknown error" in self.desk.log():
            raise e2e.StepFailed("the log says 'Unknown error'")
        self.quit_by_signal()
        code = self.desk.app_proc.wait(e2e.STEP_TIMEOUT)
        if code != 0:
            raise e2e.StepFailed("the app on a full disk ended with %d" % code)

        self.step("space again: the same identity and history after a restart")
        prefs, after = self.stored()
        if prefs.get("fingerprint") != fingerprint:
            raise e2e.StepFailed("the identity changed")
        if after != before:
            raise e2e.StepFailed("the history changed: %d entries before, %d after" % (len(before), len(after)))
        self.start_app()
        self.started_cleanly()

    def started_cleanly(self):
        if "moved to" in self.desk.log():
            raise e2e.StepFailed("the preferences file was moved aside at the start")

    def main(self):
        status = 0
        started = time.monotonic()
        try:
            self.run()
            print("quit keeps pastes: every step passed in %.0f s" % (time.monotonic() - started))
        except (Exception, e2e.Terminated) as e:  # noqa: BLE001 - every failure is reported with the step
            status = 1
            keep = tempfile.mkdtemp(prefix="loomtide-quit-failure-")
            print("FAIL at step '%s': %s" % (self.step_name, e))
            if not isinstance(e, (e2e.StepFailed, e2e.Terminated)):
                traceback.print_exc()
            if self.desk.display:
                self.desk.report(keep)
            print("screenshots and logs kept in %s" % keep)
        finally:
            if self.node:
                self.node.stop()
            self.desk.stop()
            self.hosts.remove()
            shutil.rmtree(self.work, ignore_errors=True)
        return status


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--full":
        host, port, pair_id, tag = sys.argv[2:6]
        return push_on_full_disk(host, int(port), pair_id, tag)
    if len(sys.argv) > 1 and sys.argv[1] == "--paste":
        host, port, pair_id, path = sys.argv[2:6]
        return paste_texts(host, int(port), pair_id, path)
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    if os.geteuid() != 0:
        print("FAIL: needs root (ip netns add): run under scripts/test")
        return 1
    for tool in ("ip", "Xvfb", "openbox", "trayer", "xdotool", "wmctrl"):
        if shutil.which(tool) is None:
            print("FAIL: %s is missing (scripts/install-deps)" % tool)
            return 1
    scenario = Scenario(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]))

    def terminated(*_):
        raise e2e.Terminated("terminated by a signal (the test's time-out?)")
    signal.signal(signal.SIGTERM, terminated)
    return scenario.main()


if __name__ == "__main__":
    sys.exit(main())
