"""What the tests' Python servers share: listening on the loopback address,
the reading of HTTP requests, the replies of a server that takes every
entry, the log that the server's first argument names, and its lifetime
(five minutes, or until the process that started it is gone)."""
import json
import os
import socket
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


def requests(conn):
    """The connection's requests, one after another, until the client goes."""
    while True:
        try:
            request = read_request(conn)
        except OSError:
            return
        if request is None:
            return
        yield request


def response(status, body, headers=()):
    """A whole HTTP reply with a FHIR body."""
    head = f'HTTP/1.1 {status}\r\nContent-Type: application/fhir+json\r\n'
    for header in headers:
        head += header + '\r\n'
    head += f'Content-Length: {len(body)}\r\n\r\n'
    return head.encode() + body


def entries_of(body):
    """How many entries a Bundle holds (none when it is not JSON)."""
    try:
        return len(json.loads(body).get('entry', []))
    except ValueError:
        return 0


def transaction_response(count, status='201 Created'):
    """The transaction-response of a server that took count entries."""
    entries = [{'response': {'status': status}} for _ in range(count)]
    return json.dumps({'resourceType': 'Bundle', 'type': 'transaction-response',
                       'entry': entries}).encode()


def serve_in_threads(sock, serve, *args):
    """Accepts the connections of a listening socket, each served by
    serve(conn, *args) in a thread of its own."""
    def accept():
        while True:
            conn, _ = sock.accept()
            threading.Thread(target=serve, args=(conn, *args), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()


def listen_on_loopback(serve, *args):
    """Listens on 127.0.0.1 at a free port, serving as serve_in_threads does;
    returns the port."""
    sock = socket.socket()
    sock.bind(('127.0.0.1', 0))
    sock.listen(16)
    serve_in_threads(sock, serve, *args)
    return sock.getsockname()[1]


def expired():
    """Whether the server has run its lifetime."""
    return time.monotonic() - started > LIFETIME


def serve_until_done():
    """Returns once the lifetime is over or the starting process is gone;
    the serving threads are daemons and end with the server."""
    while not expired() and os.getppid() == parent:
        time.sleep(0.2)
