#!/usr/bin/env python3
"""A FHIR server that misbehaves on purpose, to try --send against:

  hostile_server.py LOG [TLS_KEY TLS_CERT]

It listens on 127.0.0.1 at two free ports and prints one line once it
does: its base URL (http://127.0.0.1:PORT) and the port of a proxy, and
with a key and certificate a third base URL, the same server over HTTPS
(https://localhost:PORT). The
first part of a request's path names how the server answers it
(POST http://127.0.0.1:PORT/CASE/fhir); the cases are in answer() below,
and any other name is a server that takes every entry. The first Bundle
of a case whose name starts with gate waits until a file LOG.CASE exists.
A GET of CASE/fhir/.well-known/smart-configuration names the token
endpoint CASE/token (written HTTP:// for the case discover-upper), and a
POST there grants a token, noting how the client proved itself; the cases
discover-silent and token-silent never answer, discover-wait and
token-wait answer after 11 s, and echo-token refuses,
repeating the client's Basic header or assertion in its words, as the cases
echo-bundle* repeat a Bundle's Authorization header (each echoed value is
noted in LOG as "echoed VALUE").
The proxy tunnels CONNECT requests to this computer only and answers any
other request 502. Both note each request in LOG, one line each: who got
it, the case, and whether it held a bearer token or a header named
X-Injected. It stops itself after five minutes, or when the process that
started it is gone.
"""
import base64
import json
import os
import socket
import ssl
import sys
import threading
import time
import urllib.parse

from server_common import (LIFETIME, entries_of, expired, listen_on_loopback, note, requests,
                           response, serve_until_done, transaction_response)

# How often each case was asked, for the cases that change their answer.
asked = {}
asked_lock = threading.Lock()
# The HTTPS side's context, when a key and certificate are given.
tls = None


def outcome(text):
    return json.dumps({'resourceType': 'OperationOutcome', 'issue': [
        {'severity': 'error', 'code': 'invalid', 'diagnostics': text}]}).encode()


def sleep_on(conn, seconds):
    """Waits, answering nothing, until the client goes or the time is up."""
    conn.settimeout(0.2)
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            if conn.recv(1) == b'':
                return
        except socket.timeout:
            pass


def echoed(value):
    """The value as a server that repeats what it got might: as it is, in
    base64 and percent-encoded. Noted in the log, for the test to look for."""
    encoded = base64.b64encode(value.encode()).decode()
    note(f'echoed {value}')
    note(f'echoed {encoded}')
    return f'{value} (base64 {encoded}, sent as {urllib.parse.quote(value, safe="")})'


def answer(conn, case, count, entries, headers):
    """Answers the case's request number count (1 for the first)."""
    ok = transaction_response
    if case.startswith('echo-bundle'):
        # The Authorization header repeated, a token in any of its forms.
        conn.sendall(response('401 Unauthorized', outcome(
            'invalid token: ' + echoed(headers.get('authorization', '')))))
    elif case == 'resource-type-number':
        conn.sendall(response('200 OK', json.dumps(
            {'resourceType': 1, 'type': 'transaction-response', 'entry': []}).encode()))
    elif case == 'type-list':
        conn.sendall(response('200 OK', json.dumps(
            {'resourceType': 'Bundle', 'type': ['transaction-response'], 'entry': []}).encode()))
    elif case in ('silent', 'silent-quit'):
        sleep_on(conn, LIFETIME)
    elif case == 'silent-after-1':
        if count > 1:
            sleep_on(conn, LIFETIME)
            return False
        conn.sendall(response('200 OK', ok(entries)))
    elif case == 'trickle':
        conn.sendall(b'HTTP/1.1 200 OK\r\nContent-Type: application/fhir+json\r\n'
                     b'Content-Length: 100000\r\n\r\n')
        for _ in range(400):
            conn.sendall(b' ')
            time.sleep(0.5)
    elif case == 'trickle-headers':
        conn.sendall(b'HTTP/1.1 200 OK\r\n')
        for _ in range(400):
            conn.sendall(b'X')
            time.sleep(0.5)
    elif case == 'cut-once':
        whole = response('200 OK', ok(entries))
        if count == 1:
            conn.sendall(whole[:len(whole) - 20])
            return False
        conn.sendall(whole)
    elif case in ('huge', 'huge-unsized'):
        size = 300 << 20
        head = 'HTTP/1.1 200 OK\r\nContent-Type: application/fhir+json\r\n'
        head += f'Content-Length: {size}\r\n' if case == 'huge' else 'Connection: close\r\n'
        conn.sendall(head.encode() + b'\r\n{"resourceType":"Bundle","x":"')
        block = b'x' * (1 << 20)
        for _ in range(300):
            conn.sendall(block)
        return False
    elif case == 'lost-reply':
        # The first try is carried out but its reply is lost: the retry
        # finds every entry.
        if count == 1:
            return False
        conn.sendall(response('200 OK', ok(entries, '200 OK')))
    elif case == 'huge-header':
        # One header line of 300 KB, and 400 KB of headers in lines of 100.
        conn.sendall(b'HTTP/1.1 200 OK\r\nX-Big: ' + b'a' * (300 << 10) +
                     b'\r\nContent-Length: 2\r\n\r\n{}')
        return False
    elif case == 'many-headers':
        conn.sendall(b'HTTP/1.1 200 OK\r\n' + b''.join(
            b'X-Many-%05d: %s\r\n' % (k, b'm' * 84) for k in range(4000)) +
                     b'Content-Length: 2\r\n\r\n{}')
        return False
    elif case in ('escapes', 'escapes-many'):
        conn.sendall(response('400 Bad Request', outcome(
            'bad\x1b[1A\x1b[2K\rvoruvezirud-export: sent 9 Bundles\x1b]0;owned\x07')))
    elif case == 'long-words':
        conn.sendall(response('400 Bad Request', outcome('w' * (2 << 20))))
    elif case in ('refuse-after-1', 'refuse-after-2', 'refuse-after-2-many'):
        if count <= (1 if case == 'refuse-after-1' else 2):
            conn.sendall(response('200 OK', ok(entries)))
        else:
            conn.sendall(response('401 Unauthorized', outcome('token expired')))
    elif case == 'retry-date':
        if count == 1:
            when = time.strftime('%a, %d %b %Y %H:%M:%S GMT', time.gmtime(time.time() + 3))
            conn.sendall(response('503 Service Unavailable', outcome('busy'),
                                  [f'Retry-After: {when}']))
        else:
            conn.sendall(response('200 OK', ok(entries)))
    elif case == 'retry-forms':
        # Retry-After as an RFC 850 date 4 s ahead, as seconds with leading
        # zeros, and as an asctime date 3 s ahead.
        rfc850 = time.gmtime(time.time() + 4)
        asctime = time.gmtime(time.time() + 3)
        after = [time.strftime('%A, %d-%b-%y %H:%M:%S GMT', rfc850),
                 '000000000003',
                 time.strftime('%a %b ', asctime) + f'{asctime.tm_mday:2d}' +
                 time.strftime(' %H:%M:%S %Y', asctime)]
        if count <= 3:
            conn.sendall(response('503 Service Unavailable', outcome('busy'),
                                  [f'Retry-After: {after[count - 1]}']))
        else:
            conn.sendall(response('200 OK', ok(entries)))
    elif case == 'busy':
        conn.sendall(response('503 Service Unavailable', outcome('busy'), ['Retry-After: 1']))
    elif case.startswith('gate'):
        # The first Bundle waits until the test opens the gate (makes the
        # file LOG.CASE), so that other sends can start meanwhile.
        while count == 1 and not os.path.exists(sys.argv[1] + '.' + case):
            if expired():
                return False
            time.sleep(0.05)
        conn.sendall(response('200 OK', ok(entries)))
    elif case.startswith('slow-first'):
        # Time for the test to move the report file while the send runs.
        if count == 1:
            time.sleep(3)
        conn.sendall(response('200 OK', ok(entries)))
    else:
        conn.sendall(response('200 OK', ok(entries)))
    return True


def serve(conn, who):
    if who == 'tls':
        try:
            conn = tls.wrap_socket(conn, server_side=True)
        except OSError:
            return
    with conn:
        for line, headers, body in requests(conn):
            parts = line.split(' ')
            target = parts[1] if len(parts) > 1 else ''
            case = target.strip('/').split('/')[0]
            auth = 'token' if headers.get('authorization', '').startswith('Bearer ') else 'no-token'
            injected = ' injected' if 'x-injected' in headers else ''
            if who == 'proxy':
                note(f'proxy {parts[0]} {target} {auth}{injected}')
                host, _, port = target.rpartition(':')
                if parts[0] != 'CONNECT' or host not in ('127.0.0.1', 'localhost'):
                    conn.sendall(response('502 Bad Gateway', outcome('this proxy only tunnels')))
                    return
                tunnel(conn, int(port))
                return
            rest = target.strip('/').split('/', 1)[1] if '/' in target.strip('/') else ''
            if ((case == 'token-wait' and rest == 'token') or
                    (case == 'discover-wait' and rest.endswith('smart-configuration'))):
                # Slow, but within the Bundle's deadline.
                time.sleep(11)
            if rest.endswith('.well-known/smart-configuration'):
                note(f'{who} {case} discovery')
                if case == 'discover-silent':
                    sleep_on(conn, LIFETIME)
                    return
                scheme = 'HTTP' if case == 'discover-upper' else 'http'
                port = conn.getsockname()[1]
                conn.sendall(response('200 OK', json.dumps({
                    'token_endpoint': f'{scheme}://127.0.0.1:{port}/{case}/token'}).encode()))
                continue
            if rest == 'token':
                proof = ('basic' if headers.get('authorization', '').startswith('Basic ')
                         else 'assertion' if b'client_assertion=' in body else 'none')
                note(f'{who} {case} token {proof}')
                if case == 'token-silent':
                    sleep_on(conn, LIFETIME)
                    return
                if case == 'echo-token':
                    # The request repeated: the Basic header, the id and
                    # secret it holds, a client assertion.
                    said = headers.get('authorization', '')
                    if said.startswith('Basic '):
                        said = echoed(said) + ' is ' + echoed(
                            base64.b64decode(said[6:]).decode())
                    form = urllib.parse.parse_qs(body.decode())
                    if 'client_assertion' in form:
                        said = echoed(form['client_assertion'][0])
                    conn.sendall(response('400 Bad Request', json.dumps({
                        'error': 'invalid_client',
                        'error_description': 'unknown ' + said}).encode()))
                    continue
                conn.sendall(response('200 OK', json.dumps({
                    'access_token': 'granted-' + case, 'token_type': 'bearer',
                    'expires_in': 300}).encode()))
                continue
            with asked_lock:
                asked[case] = asked.get(case, 0) + 1
                count = asked[case]
            note(f'{who} {case} {count} {auth}{injected}')
            try:
                if not answer(conn, case, count, entries_of(body), headers):
                    return
            except OSError:
                # The client went, as it may: the case is over.
                return


def tunnel(conn, port):
    upstream = socket.create_connection(('127.0.0.1', port))
    conn.sendall(b'HTTP/1.1 200 Connection established\r\n\r\n')

    def pump(a, b):
        try:
            while True:
                data = a.recv(65536)
                if not data:
                    break
                b.sendall(data)
        except OSError:
            pass
        for s in (a, b):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    threading.Thread(target=pump, args=(upstream, conn), daemon=True).start()
    pump(conn, upstream)


def main():
    global tls
    server_port = listen_on_loopback(serve, 'server')
    proxy_port = listen_on_loopback(serve, 'proxy')
    line = f'http://127.0.0.1:{server_port} {proxy_port}'
    if len(sys.argv) > 3:
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(sys.argv[3], sys.argv[2])
        line += f' https://localhost:{listen_on_loopback(serve, "tls")}'
    print(line, flush=True)
    serve_until_done()


if __name__ == '__main__':
    main()
