#!/usr/bin/env bash
# The HTTP, FTP and SMTP servers the network tests talk to, on 127.0.0.1.
#
#   tests/peers/network.sh start DIR   start (or keep) the three servers whose files live in DIR
#   tests/peers/network.sh stop DIR    stop them; the files in DIR stay
#
# Each server is a Python program beside this script (http_peer.py, ftp_peer.py,
# smtp_peer.py, run by Debian's /usr/bin/python3 with python3-pyftpdlib and
# python3-aiosmtpd). Each picks a free port, writes DIR/NAME.env when it listens and runs
# until it is stopped. The start writes DIR/env with the environment of the servers that
# run, to be sourced by the test command, and fails (naming them) when one did not start.
# The SMTP server's STARTTLS certificate and its CA are made on the first start with
# openssl (DIR/smtp-ca.pem is what the client is told to trust).
set -euo pipefail

usage() {
    echo "usage: $0 start|stop DIR" >&2
    exit 2
}

[ $# -eq 2 ] || usage
command=$1
case "$command" in start | stop) ;; *) usage ;; esac

here=$(cd "$(dirname "$0")" && pwd -P)
mkdir -p "$2"
dir=$(cd "$2" && pwd -P)
python=/usr/bin/python3
peers=(http ftp smtp)
wait_seconds=20

say() { echo "network peers: $*" >&2; }

peer_pid() {
    # The pid of this folder's server NAME, when it runs.
    local name=$1 pid
    [ -f "$dir/$name.pid" ] || return 1
    pid=$(tr -dc 0-9 < "$dir/$name.pid")
    [ -n "$pid" ] || return 1
    [ -r "/proc/$pid/cmdline" ] || return 1
    tr '\0' ' ' < "/proc/$pid/cmdline" | grep -qF -- "${name}_peer.py $dir " || return 1
    echo "$pid"
}

alive() {
    [ -r "/proc/$1/stat" ] && [ "$(sed 's/.*) //' "/proc/$1/stat" | cut -c1)" != Z ]
}

make_certificates() {
    # A CA and a server certificate for 127.0.0.1 and localhost, valid for ten years.
    [ -f "$dir/smtp-ca.pem" ] && [ -f "$dir/smtp-server.pem" ] && [ -f "$dir/smtp-server.key" ] && return 0
    command -v openssl > /dev/null || { say "openssl not found (install openssl)"; return 1; }
    local work="$dir/cert-work"
    rm -rf "$work"
    mkdir -p "$work"
    (
        umask 077
        openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=Quorvina test CA" \
            -keyout "$work/ca.key" -out "$work/ca.pem" \
            -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
        openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout "$work/server.key" -out "$work/server.csr"
        printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > "$work/ext.cnf"
        openssl x509 -req -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial \
            -days 3650 -extfile "$work/ext.cnf" -out "$work/server.pem"
    ) > "$dir/cert.log" 2>&1 || { say "could not make the SMTP certificates (see $dir/cert.log)"; return 1; }
    mv "$work/server.key" "$dir/smtp-server.key"
    mv "$work/server.pem" "$dir/smtp-server.pem"
    mv "$work/ca.pem" "$dir/smtp-ca.pem"
    rm -rf "$work"
}

start_peer() {
    local name=$1 child waited=0
    if peer_pid "$name" > /dev/null && [ -f "$dir/$name.env" ]; then
        return 0
    fi
    rm -f "$dir/$name.env" "$dir/$name.pid"
    # setsid: the server outlives this script and the terminal it ran in.
    setsid "$python" "$here/${name}_peer.py" "$dir" < /dev/null >> "$dir/$name.log" 2>&1 &
    child=$!
    while [ $waited -lt $((wait_seconds * 10)) ]; do
        if [ -f "$dir/$name.env" ] && peer_pid "$name" > /dev/null; then
            return 0
        fi
        alive "$child" || break
        sleep 0.1
        waited=$((waited + 1))
    done
    alive "$child" && kill "$child" 2> /dev/null || true
    say "the $name server did not start (see $dir/$name.log)"
    return 1
}

stop_peer() {
    local name=$1 pid waited=0
    pid=$(peer_pid "$name") || return 0
    kill -TERM "$pid" 2> /dev/null || true
    while [ -d "/proc/$pid" ] && alive "$pid" && [ $waited -lt 50 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    if [ -d "/proc/$pid" ] && alive "$pid"; then
        kill -KILL "$pid" 2> /dev/null || true
    fi
    rm -f "$dir/$name.pid" "$dir/$name.env"
}

do_start() {
    local failed=() name
    [ -x "$python" ] || { say "$python not found"; exit 1; }
    for name in "${peers[@]}"; do
        if [ "$name" = smtp ] && ! make_certificates; then
            failed+=("$name")
            continue
        fi
        start_peer "$name" || failed+=("$name")
    done
    (
        umask 077
        echo "# Written by tests/peers/network.sh; source it before running the tests."
        for name in "${peers[@]}"; do
            [ -f "$dir/$name.env" ] && cat "$dir/$name.env"
        done
    ) > "$dir/env.tmp"
    mv "$dir/env.tmp" "$dir/env"
    if [ ${#failed[@]} -gt 0 ]; then
        say "not running: ${failed[*]}"
        exit 1
    fi
    echo "network peers: http, ftp and smtp running on 127.0.0.1; environment in $dir/env"
}

do_stop() {
    local name
    for name in "${peers[@]}"; do
        stop_peer "$name"
    done
    echo "network peers: stopped ($dir)"
}

case "$command" in
    start) do_start ;;
    stop) do_stop ;;
esac
