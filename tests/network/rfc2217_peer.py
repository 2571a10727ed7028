#!/usr/bin/env python3
"""A second RFC 2217 peer for the tests: pyserial's server side (serial.rfc2217.PortManager) in
front of a pseudo-terminal, on 127.0.0.1, one connection at a time. Prints the port it listens on,
and ends by itself when its parent does (stdin closes) or after LIFETIME seconds."""
import select
import socket
import sys
import time

import serial
import serial.rfc2217


class PtyLine(serial.Serial):
    """A pseudo-terminal has no modem lines, and the system refuses to report them: they read as
    off, as on a converter's port with nothing wired to them."""

    def _modem_line(self, name):
        try:
            return getattr(serial.Serial, name).fget(self)
        except OSError:
            return False

    cts = property(lambda self: self._modem_line("cts"))
    dsr = property(lambda self: self._modem_line("dsr"))
    ri = property(lambda self: self._modem_line("ri"))
    cd = property(lambda self: self._modem_line("cd"))


class Connection:
    """What PortManager writes its answers to."""

    def __init__(self, sock):
        self.sock = sock

    def write(self, data):
        self.sock.sendall(data)


def main():
    device, lifetime = sys.argv[1], float(sys.argv[2])
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    print(listener.getsockname()[1], flush=True)
    end = time.monotonic() + lifetime
    while time.monotonic() < end:
        ready, _, _ = select.select([listener, sys.stdin], [], [], 0.5)
        if sys.stdin in ready and not sys.stdin.read(1):
            return
        if listener not in ready:
            continue
        conn, _ = listener.accept()
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        line = PtyLine(device, baudrate=9600, stopbits=2, timeout=0)
        manager = serial.rfc2217.PortManager(line, Connection(conn))
        try:
            while time.monotonic() < end:
                ready, _, _ = select.select([conn, line, sys.stdin], [], [], 0.5)
                if sys.stdin in ready and not sys.stdin.read(1):
                    return
                if conn in ready:
                    data = conn.recv(1024)
                    if not data:
                        break
                    line.write(b"".join(manager.filter(data)))
                if line in ready:
                    data = line.read(line.in_waiting or 1)
                    if data:
                        conn.sendall(b"".join(manager.escape(data)))
        except (OSError, serial.SerialException):
            pass
        finally:
            line.close()
            conn.close()


if __name__ == "__main__":
    main()
