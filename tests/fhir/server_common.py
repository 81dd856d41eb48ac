"""What the tests' Python servers share: the reading of one HTTP request,
the log that the server's first argument names, and its lifetime (five
minutes, or until the process that started it is gone)."""
import os
import sys
import threading
import time

LIFETIME = 300
started = time.monotonic()
parent = os.getppid()
_log_lock = threading.Lock()


def note(line):
    """Adds a line to the log, one thread at a time."""
    with _log_lock:
        with open(sys.argv[1], 'a', encoding='utf-8') as log:
            log.write(line + '\n')


def read_request(conn):
    """The request line, its headers (lower-cased names) and its body, or
    None when the client goes or its headers pass 1 MiB."""
    data = b''
    while b'\r\n\r\n' not in data:
        chunk = conn.recv(65536)
        if not chunk:
            return None
        data += chunk
        if len(data) > 1 << 20:
            return None
    head, body = data.split(b'\r\n\r\n', 1)
    lines = head.decode('latin-1').split('\r\n')
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(':')
        headers[name.strip().lower()] = value.strip()
    length = int(headers.get('content-length', '0'))
    while len(body) < min(length, 64 << 20):
        chunk = conn.recv(1 << 20)
        if not chunk:
            break
        body += chunk
    return lines[0], headers, body


def expired():
    """Whether the server has run its lifetime."""
    return time.monotonic() - started > LIFETIME


def serve_until_done():
    """Returns once the lifetime is over or the starting process is gone;
    the serving threads are daemons and end with the server."""
    while not expired() and os.getppid() == parent:
        time.sleep(0.2)
