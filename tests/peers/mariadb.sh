#!/usr/bin/env bash
# A private MariaDB server for the tests that talk to a real database.
#
#   tests/peers/mariadb.sh start DIR   start (or keep) the server whose files live in DIR
#   tests/peers/mariadb.sh stop DIR    shut it down; the files in DIR stay
#
# The server listens on 127.0.0.1 only, on a free port of 33060-33099, and on its own
# socket DIR/mariadb.sock. On the first start DIR/data is made with mariadb-install-db.
# Every start makes sure of the database quorvina_test and of two accounts:
#   'quorvina'@'127.0.0.1'     all rights on quorvina_test and on every database whose
#                              name begins with "quorvina_" (tests make and drop their own)
#   'quorvina_ro'@'127.0.0.1'  SELECT only, on the same databases
# and writes DIR/env, to be sourced by the test command:
#   export QUORVINA_TEST_MARIADB="Provider=MariaDB;Server=127.0.0.1;Port=...;..."
#   export QUORVINA_TEST_MARIADB_RO="..."
#   export QUORVINA_TEST_MARIADB_CA="DIR/tls/ca.pem"
# The server offers TLS (plain connections stay allowed): before the server starts, a
# test CA and a server certificate for 127.0.0.1 signed by it are made with openssl in
# DIR/tls (kept while they verify); QUORVINA_TEST_MARIADB_CA names the CA certificate
# with which a client verifies the server.
# The passwords are made once and kept in DIR/secrets. root can log in through the
# socket only, with a password kept in DIR/client.cnf.
# Starting a running server only refreshes the accounts and DIR/env.
set -euo pipefail

usage() {
    echo "usage: $0 start|stop DIR" >&2
    exit 2
}

[ $# -eq 2 ] || usage
command=$1
case "$command" in start | stop) ;; *) usage ;; esac

mkdir -p "$2"
dir=$(cd "$2" && pwd -P)
data="$dir/data"
socket="$dir/mariadb.sock"
pidfile="$dir/mariadb.pid"
errlog="$dir/mariadb.log"
secrets="$dir/secrets"
clientcnf="$dir/client.cnf"
envfile="$dir/env"
tls="$dir/tls"
os_user=$(id -un)
first_port=33060
last_port=33099
wait_seconds=30

die() {
    echo "mariadb peer: $*" >&2
    exit 1
}

# A Unix socket path holds at most 107 bytes.
[ ${#socket} -le 100 ] || die "the folder path is too long for a socket: $dir"

find_program() {
    local name
    for name in "$@"; do
        if command -v "$name" > /dev/null 2>&1; then
            command -v "$name"
            return 0
        fi
        if [ -x "/usr/sbin/$name" ]; then
            echo "/usr/sbin/$name"
            return 0
        fi
    done
    return 1
}

server_pid() {
    # The pid of the server of this folder, when it runs.
    local pid
    [ -f "$pidfile" ] || return 1
    pid=$(tr -dc 0-9 < "$pidfile")
    [ -n "$pid" ] || return 1
    [ -r "/proc/$pid/cmdline" ] || return 1
    tr '\0' ' ' < "/proc/$pid/cmdline" | grep -qF -- "--datadir=$data " || return 1
    echo "$pid"
}

answers() {
    # True when the server answers on its socket (any reply counts, even a refusal).
    "$admin" --no-defaults --socket="$socket" --user=root --connect-timeout=2 ping > /dev/null 2>&1
}

root_sql() {
    "$client" --defaults-file="$clientcnf" --batch --skip-column-names -e "$1"
}

random_password() {
    # 24 letters and digits: nothing that needs quoting in SQL or a connection string.
    local pw=""
    while [ ${#pw} -lt 24 ]; do
        pw+=$(head -c 64 /dev/urandom | tr -dc 'A-Za-z0-9')
    done
    echo "${pw:0:24}"
}

port_in_use() {
    (exec 3<> "/dev/tcp/127.0.0.1/$1") 2> /dev/null
}

write_client_cnf() {
    umask 077
    printf '[client]\nuser=root\npassword=%s\nsocket=%s\nconnect-timeout=5\n' "$root_password" "$socket" > "$clientcnf.tmp"
    mv "$clientcnf.tmp" "$clientcnf"
}

load_secrets() {
    if [ ! -f "$secrets" ]; then
        umask 077
        {
            echo "root_password=$(random_password)"
            echo "rw_password=$(random_password)"
            echo "ro_password=$(random_password)"
        } > "$secrets.tmp"
        mv "$secrets.tmp" "$secrets"
    fi
    root_password=$(sed -n 's/^root_password=//p' "$secrets")
    rw_password=$(sed -n 's/^rw_password=//p' "$secrets")
    ro_password=$(sed -n 's/^ro_password=//p' "$secrets")
    [ -n "$root_password" ] && [ -n "$rw_password" ] && [ -n "$ro_password" ] || die "$secrets is damaged"
}

alive() {
    # True while the process runs (a process that has ended but not been reaped counts
    # as ended).
    [ -r "/proc/$1/stat" ] && [ "$(sed 's/.*) //' "/proc/$1/stat" | cut -c1)" != Z ]
}

tls_ready() {
    # True when DIR/tls holds a CA and a server certificate that it signed.
    [ -s "$tls/ca.pem" ] && [ -s "$tls/server-cert.pem" ] && [ -s "$tls/server-key.pem" ] \
        && openssl verify -CAfile "$tls/ca.pem" "$tls/server-cert.pem" > /dev/null 2>&1
}

make_tls() {
    # A test CA and a server certificate for 127.0.0.1 signed by it (ten years).
    command -v openssl > /dev/null 2>&1 || die "openssl not found (install openssl)"
    tls_ready && return 0
    rm -rf "$tls"
    mkdir -p "$tls"
    chmod 700 "$tls"
    cat > "$tls/openssl.cnf" << 'EOF'
[req]
distinguished_name = dn
prompt = no
[dn]
CN = Quorvina test peer
[ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[server]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1, DNS:localhost
authorityKeyIdentifier = keyid
EOF
    (
        umask 077
        cd "$tls"
        openssl req -config openssl.cnf -x509 -newkey rsa:2048 -nodes -sha256 -days 3650 \
            -subj "/CN=Quorvina test CA" -extensions ca -keyout ca-key.pem -out ca.pem
        openssl req -config openssl.cnf -new -newkey rsa:2048 -nodes -sha256 \
            -subj "/CN=127.0.0.1" -keyout server-key.pem -out server.csr
        openssl x509 -req -sha256 -days 3650 -in server.csr -CA ca.pem -CAkey ca-key.pem \
            -set_serial "0x$(openssl rand -hex 8)" -extfile openssl.cnf -extensions server -out server-cert.pem
        rm -f server.csr
    ) > "$dir/tls.log" 2>&1 || die "could not make the test certificates (see $dir/tls.log)"
    tls_ready || die "the test certificates do not verify (see $dir/tls.log)"
}

start_server_on() {
    # Starts the server on port $1 and waits until it answers. 0: running; 1: the port
    # was taken; 2: another failure.
    local port=$1 child waited=0 mark=0
    [ -f "$errlog" ] && mark=$(wc -c < "$errlog")
    rm -f "$pidfile"
    # setsid: the server outlives this script and the terminal it ran in.
    setsid "$server" --no-defaults \
        --datadir="$data" --socket="$socket" --pid-file="$pidfile" --log-error="$errlog" \
        --port="$port" --bind-address=127.0.0.1 --skip-name-resolve \
        --user="$os_user" --local-infile=0 \
        --ssl-ca="$tls/ca.pem" --ssl-cert="$tls/server-cert.pem" --ssl-key="$tls/server-key.pem" \
        < /dev/null >> "$dir/mariadb.out" 2>&1 &
    child=$!
    while [ $waited -lt $((wait_seconds * 10)) ]; do
        if answers && server_pid > /dev/null; then
            return 0
        fi
        alive "$child" || break
        sleep 0.1
        waited=$((waited + 1))
    done
    if alive "$child"; then
        kill "$child" 2> /dev/null || true
        return 2
    fi
    if tail -c +"$((mark + 1))" "$errlog" 2> /dev/null | grep -qiE 'Address already in use|Bind on TCP/IP port'; then
        return 1
    fi
    return 2
}

provision() {
    local sql
    sql="CREATE DATABASE IF NOT EXISTS quorvina_test CHARACTER SET utf8mb4;
CREATE USER IF NOT EXISTS 'quorvina'@'127.0.0.1' IDENTIFIED BY '$rw_password';
ALTER USER 'quorvina'@'127.0.0.1' IDENTIFIED BY '$rw_password';
GRANT ALL PRIVILEGES ON \`quorvina_test\`.* TO 'quorvina'@'127.0.0.1';
GRANT ALL PRIVILEGES ON \`quorvina\\_%\`.* TO 'quorvina'@'127.0.0.1';
CREATE USER IF NOT EXISTS 'quorvina_ro'@'127.0.0.1' IDENTIFIED BY '$ro_password';
ALTER USER 'quorvina_ro'@'127.0.0.1' IDENTIFIED BY '$ro_password';
GRANT SELECT ON \`quorvina_test\`.* TO 'quorvina_ro'@'127.0.0.1';
GRANT SELECT ON \`quorvina\\_%\`.* TO 'quorvina_ro'@'127.0.0.1';
FLUSH PRIVILEGES;"
    root_sql "$sql" || die "could not set up the test database and accounts (see $errlog)"
}

secure_root() {
    # A fresh data folder has root without a password, also over TCP: give root a
    # password and leave it the socket only.
    local hosts host
    if root_sql "SELECT 1" > /dev/null 2>&1; then
        return 0
    fi
    "$client" --no-defaults --socket="$socket" --user=root --batch \
        -e "ALTER USER 'root'@'localhost' IDENTIFIED BY '$root_password'; FLUSH PRIVILEGES;" \
        || die "cannot log in as root through $socket (a data folder of another set-up? remove $data to start afresh)"
    hosts=$(root_sql "SELECT CONCAT(QUOTE(User), '@', QUOTE(Host)) FROM mysql.user WHERE NOT (User = 'root' AND Host = 'localhost') AND User NOT IN ('mariadb.sys', 'quorvina', 'quorvina_ro')")
    for host in $hosts; do
        root_sql "DROP USER $host;"
    done
}

write_env() {
    local port
    port=$(root_sql "SELECT @@port")
    [ -n "$port" ] || die "the server did not tell its port"
    umask 077
    {
        echo "# Written by tests/peers/mariadb.sh; source it before running the tests."
        echo "export QUORVINA_TEST_MARIADB=\"Provider=MariaDB;Server=127.0.0.1;Port=$port;Database=quorvina_test;User ID=quorvina;Password=$rw_password\""
        echo "export QUORVINA_TEST_MARIADB_RO=\"Provider=MariaDB;Server=127.0.0.1;Port=$port;Database=quorvina_test;User ID=quorvina_ro;Password=$ro_password\""
        echo "export QUORVINA_TEST_MARIADB_CA=\"$tls/ca.pem\""
    } > "$envfile.tmp"
    mv "$envfile.tmp" "$envfile"
    echo "mariadb peer: running on 127.0.0.1:$port; environment in $envfile"
}

do_start() {
    server=$(find_program mariadbd mysqld) || die "mariadbd not found (install mariadb-server)"
    install_db=$(find_program mariadb-install-db mysql_install_db) || die "mariadb-install-db not found (install mariadb-server)"
    client=$(find_program mariadb mysql) || die "mariadb client not found (install mariadb-client)"
    load_secrets
    write_client_cnf

    if server_pid > /dev/null && answers; then
        secure_root
        provision
        write_env
        return 0
    fi

    make_tls

    if [ ! -d "$data/mysql" ]; then
        rm -rf "$data"
        mkdir -p "$data"
        "$install_db" --no-defaults --datadir="$data" --auth-root-authentication-method=normal \
            --skip-test-db --user="$os_user" > "$dir/install.log" 2>&1 \
            || die "mariadb-install-db failed (see $dir/install.log)"
    fi

    # The port of the last run first, so that the environment stays the same.
    local candidates=() port last="" rc
    [ -f "$dir/port" ] && last=$(tr -dc 0-9 < "$dir/port")
    [ -n "$last" ] && candidates+=("$last")
    for ((port = first_port; port <= last_port; port++)); do
        [ "$port" = "$last" ] || candidates+=("$port")
    done
    for port in "${candidates[@]}"; do
        port_in_use "$port" && continue
        rc=0
        start_server_on "$port" || rc=$?
        if [ $rc -eq 0 ]; then
            echo "$port" > "$dir/port"
            secure_root
            provision
            write_env
            return 0
        fi
        [ $rc -eq 1 ] || die "the server did not start within ${wait_seconds} s (see $errlog)"
    done
    die "no free port in $first_port-$last_port"
}

do_stop() {
    admin=$(find_program mariadb-admin mysqladmin) || die "mariadb-admin not found (install mariadb-client)"
    local pid waited=0
    if ! pid=$(server_pid); then
        echo "mariadb peer: not running ($dir)"
        return 0
    fi
    if [ -f "$clientcnf" ]; then
        timeout 30 "$admin" --defaults-file="$clientcnf" shutdown > /dev/null 2>&1 || true
    fi
    while [ -d "/proc/$pid" ] && [ $waited -lt $((wait_seconds * 10)) ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    if [ -d "/proc/$pid" ]; then
        kill -TERM "$pid" 2> /dev/null || true
        waited=0
        while [ -d "/proc/$pid" ] && [ $waited -lt $((wait_seconds * 10)) ]; do
            sleep 0.1
            waited=$((waited + 1))
        done
    fi
    if [ -d "/proc/$pid" ]; then
        kill -KILL "$pid" 2> /dev/null || true
        sleep 0.5
    fi
    [ -d "/proc/$pid" ] && die "the server (pid $pid) does not stop"
    echo "mariadb peer: stopped ($dir)"
}

admin=$(find_program mariadb-admin mysqladmin) || die "mariadb-admin not found (install mariadb-client)"
case "$command" in
    start) do_start ;;
    stop) do_stop ;;
esac
