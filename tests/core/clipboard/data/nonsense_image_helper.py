#!/usr/bin/env python3
"""Stands in for loomtide-image-helper in the tests: a child per request, as the real one makes, that
answers with nonsense, a different kind each time (the request's order picks it)."""
import os
import signal
import socket
import struct

CONTROL = 3
ANSWER = struct.Struct("<IBBBBiiiiiiIII4xQ")
ANSWER_MAGIC = 0x4C544941
HELLO = struct.pack("<Ii", 0x4C544948, 0)


def record(kind=1, width=4, height=4, per_line=16, pixel_format=4, data=64, in_file=0, magic=ANSWER_MAGIC):
    return ANSWER.pack(magic, kind, 0, 0xFF, in_file, width, height, per_line, pixel_format, 0, 0, 0, 0, 0, data)


def unsealed_file(size):
    fd = os.memfd_create("nonsense")
    os.write(fd, bytes(size))
    return fd


# (the hello is sent, the answer, a descriptor sent with the answer)
NONSENSE = [
    (True, record(data=64) + b"x" * 10, None),                      # fewer bytes than it says
    (True, record(pixel_format=999) + bytes(64), None),             # no such pixel format
    (True, record(width=100) + bytes(64), None),                    # rows shorter than the width
    (True, record(magic=1) + bytes(64), None),                      # not an answer
    (True, record(in_file=1), lambda: unsealed_file(64)),           # a memory file it could still change
    (False, record() + bytes(64), None),                            # no pidfd first
    (True, record(kind=3, pixel_format=0, width=0, height=0, per_line=0) + bytes(64), None),  # bytes for a picture
]


def answer(sock, number):
    hello, message, extra = NONSENSE[number % len(NONSENSE)]
    if hello:
        me = os.pidfd_open(os.getpid())
        sock.sendmsg([HELLO], [(socket.SOL_SOCKET, socket.SCM_RIGHTS, struct.pack("i", me))])
    fds = [extra()] if extra else []
    ancillary = [(socket.SOL_SOCKET, socket.SCM_RIGHTS, struct.pack("%di" % len(fds), *fds))] if fds else []
    sock.sendmsg([message], ancillary)


def main():
    signal.signal(signal.SIGCHLD, signal.SIG_IGN)
    control = socket.socket(fileno=CONTROL)
    number = 0
    while True:
        data, ancillary, _, _ = control.recvmsg(8192, socket.CMSG_SPACE(16))
        if not data:
            return
        fds = []
        for level, kind, payload in ancillary:
            if level == socket.SOL_SOCKET and kind == socket.SCM_RIGHTS:
                fds += struct.unpack("%di" % (len(payload) // 4), payload[:len(payload) // 4 * 4])
        if os.fork() == 0:
            answer(socket.socket(fileno=fds[0]), number)
            os._exit(0)
        for fd in fds:
            os.close(fd)
        number += 1


if __name__ == "__main__":
    main()
