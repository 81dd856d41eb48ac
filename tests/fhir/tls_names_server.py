#!/usr/bin/env python3
"""HTTPS servers that each show one certificate, to try a client's check of
the server's name against:

  tls_names_server.py LOG KEY CERT [CERT ...]

For each certificate (all for the one key) it listens at one free port on
both 127.0.0.1 and ::1 (where this computer has it), and prints one line
once it does: the ports, in the order of the certificates, then "ipv6", or
"no-ipv6" where it listens on 127.0.0.1 alone. Each request is noted in LOG as one line: the
certificate's file name, the address asked, the method and whether it held
an Authorization header. A POST is answered as a FHIR server that created
every entry of the Bundle; anything else gets 200 with no body. It stops
itself after five minutes, or when the process that started it is gone.
"""
import os
import socket
import ssl
import sys

from server_common import (entries_of, note, requests, response, serve_in_threads,
                           serve_until_done, transaction_response)


def serve(conn, context, name):
    try:
        conn = context.wrap_socket(conn, server_side=True)
    except OSError:
        return
    with conn:
        address = conn.getsockname()[0]
        for line, headers, body in requests(conn):
            method = line.split(' ')[0]
            auth = 'auth' if 'authorization' in headers else 'no-auth'
            note(f'{name} {address} {method} {auth}')
            reply = transaction_response(entries_of(body)) if method == 'POST' else b''
            conn.sendall(response('200 OK', reply))


def has_ipv6():
    """Whether this computer has the IPv6 loopback address."""
    try:
        with socket.socket(socket.AF_INET6) as sock:
            sock.bind(('::1', 0))
        return True
    except OSError:
        return False


def listen(cert, ipv6):
    """Listens on the loopback addresses at one port; returns the port."""
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, sys.argv[2])
    name = os.path.basename(cert)
    while True:
        v4 = socket.socket()
        v4.bind(('127.0.0.1', 0))
        port = v4.getsockname()[1]
        if not ipv6:
            socks = [v4]
            break
        v6 = socket.socket(socket.AF_INET6)
        try:
            v6.bind(('::1', port))
            socks = [v4, v6]
            break
        except OSError:
            # The port is taken on ::1: another.
            v4.close()
            v6.close()
    for sock in socks:
        sock.listen(16)
        serve_in_threads(sock, serve, context, name)
    return port


def main():
    ipv6 = has_ipv6()
    ports = [str(listen(cert, ipv6)) for cert in sys.argv[3:]]
    print(' '.join(ports + ['ipv6' if ipv6 else 'no-ipv6']), flush=True)
    serve_until_done()


if __name__ == '__main__':
    main()
