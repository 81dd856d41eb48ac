#!/usr/bin/env python3
"""A FHIR server that notes every request it gets, for comparing what two
builds send:

  recording_server.py LOG DIR

It listens on 127.0.0.1 at a free port and prints its base URL
(http://127.0.0.1:PORT/fhir) once it does. Each request is written whole
into DIR as the next file 000001, 000002 and on: its request line, its
headers as sent (names lower-cased) and its body. A GET of
.well-known/smart-configuration names the token endpoint /token, a POST
there grants the token "granted", and any other POST is answered as a
server that created every entry of the Bundle; anything else gets 404. LOG
takes a line per request. It stops itself after five minutes, or when the
process that started it is gone.
"""
import json
import os
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'fhir'))
from server_common import (entries_of, listen_on_loopback, note, requests,  # noqa: E402
                           response, serve_until_done, transaction_response)

count_lock = threading.Lock()
count = 0


def record(line, headers, body):
    """Writes the request into the next file of DIR."""
    global count
    with count_lock:
        count += 1
        name = os.path.join(sys.argv[2], '%06d' % count)
    with open(name, 'wb') as f:
        f.write(line.encode('latin-1') + b'\r\n')
        for key, value in headers.items():
            f.write(f'{key}: {value}\r\n'.encode('latin-1'))
        f.write(b'\r\n' + body)
    note(f'{line} -> {name}')


def serve(conn):
    with conn:
        for line, headers, body in requests(conn):
            record(line, headers, body)
            method, _, target = line.partition(' ')
            target = target.split(' ')[0]
            port = conn.getsockname()[1]
            if method == 'GET' and target.endswith('/.well-known/smart-configuration'):
                status, reply = '200 OK', json.dumps(
                    {'token_endpoint': f'http://127.0.0.1:{port}/token'}).encode()
            elif method == 'POST' and target == '/token':
                status, reply = '200 OK', json.dumps(
                    {'access_token': 'granted', 'token_type': 'bearer', 'expires_in': 300}).encode()
            elif method == 'POST':
                status, reply = '200 OK', transaction_response(entries_of(body))
            else:
                status, reply = '404 Not Found', b'{"resourceType":"OperationOutcome","issue":[]}'
            conn.sendall(response(status, reply))


def main():
    print(f'http://127.0.0.1:{listen_on_loopback(serve)}/fhir', flush=True)
    serve_until_done()


if __name__ == '__main__':
    main()
