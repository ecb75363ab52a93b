#!/usr/bin/python3
"""Two SMTP servers on 127.0.0.1 for the mail tests (aiosmtpd).

    smtp_peer.py DIR

The first offers STARTTLS on DIR/smtp-server.pem (made by network.sh and signed by the CA
DIR/smtp-ca.pem) and takes AUTH only after it; the second offers no STARTTLS and takes
AUTH in the clear. Both take AUTH LOGIN and PLAIN for one account (name and a random
password in DIR/smtp-secrets) and need no AUTH to send.

They refuse, with the reply a real server would give:
    MAIL FROM a sender whose local part is "refused"          550
    RCPT TO a recipient whose local part begins with "refused"  550
    DATA of a message whose subject holds "[refuse-data]"       554

Each accepted message is kept as DIR/smtp-spool/N.eml with DIR/smtp-spool/N.json beside it
(server, envelope sender and recipients, whether TLS and AUTH were in force, and the order
of the commands of its session). Every AUTH attempt is logged to DIR/smtp-auth.log with the
name it gave (never the password) and whether TLS was in force.

Writes DIR/smtp.env once both listen and DIR/smtp.pid; runs until SIGTERM.
"""

import asyncio
import itertools
import json
import logging
import os
import secrets
import signal
import ssl
import sys
import threading

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

USER = "quorvina-mail"
VERBS = ["HELO", "EHLO", "STARTTLS", "AUTH", "MAIL", "RCPT", "DATA", "RSET", "NOOP", "QUIT"]


def write_atomically(path, data, mode=0o644):
    temporary = path + ".tmp"
    fd = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, mode)
    with os.fdopen(fd, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("utf-8"))
    os.replace(temporary, path)


def load_password(folder):
    path = os.path.join(folder, "smtp-secrets")
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            return f.read().strip()
    password = secrets.token_hex(12)
    write_atomically(path, password + "\n", 0o600)
    return password


class RecordingSMTP(SMTP):
    """Keeps the verbs of its session in order."""

    def __init__(self, *args, server_name="", **kwargs):
        super().__init__(*args, **kwargs)
        self.transcript = []
        self.server_name = server_name


def _recording(verb):
    original = getattr(SMTP, "smtp_" + verb)

    async def method(self, arg):
        self.transcript.append(verb)
        return await original(self, arg)

    for attribute in ("__smtp_syntax__", "__smtp_syntax_extended__", "__smtp_syntax_when__"):
        if hasattr(original, attribute):
            setattr(method, attribute, getattr(original, attribute))
    method.__name__ = "smtp_" + verb
    return method


for _verb in VERBS:
    setattr(RecordingSMTP, "smtp_" + _verb, _recording(_verb))


def local_part(address):
    return address.rsplit("@", 1)[0].lower()


class Spool:
    def __init__(self, folder, password):
        self.folder = os.path.join(folder, "smtp-spool")
        os.makedirs(self.folder, exist_ok=True)
        self.auth_log = os.path.join(folder, "smtp-auth.log")
        self.password = password
        self.lock = threading.Lock()
        existing = [int(n.split(".")[0]) for n in os.listdir(self.folder) if n.endswith(".json")]
        self.counter = itertools.count(max(existing, default=0) + 1)

    # --- authenticator
    def __call__(self, server, session, envelope, mechanism, auth_data):
        login = auth_data.login if isinstance(auth_data, LoginPassword) else b""
        password = auth_data.password if isinstance(auth_data, LoginPassword) else b""
        tls = server._tls_protocol is not None
        with self.lock, open(self.auth_log, "a", encoding="utf-8") as log:
            log.write("%s login=%s tls=%s mechanism=%s\n" % (
                server.server_name, login.decode("utf-8", "replace"), tls, mechanism))
        ok = login == USER.encode() and secrets.compare_digest(password, self.password.encode())
        return AuthResult(success=ok, handled=False)

    # --- handler hooks
    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        if local_part(address) == "refused":
            return "550 5.7.1 Sender refused"
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if local_part(address).startswith("refused"):
            return "550 5.1.1 Recipient refused: no such user"
        envelope.rcpt_tos.append(address)
        envelope.rcpt_options.extend(rcpt_options)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        content = envelope.original_content or envelope.content
        head = content.split(b"\r\n\r\n", 1)[0]
        if b"[refuse-data]" in head:
            return "554 5.6.0 Message refused"
        with self.lock:
            number = next(self.counter)
        record = {
            "server": server.server_name,
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "tls": server._tls_protocol is not None,
            "authenticated": bool(session.authenticated),
            "transcript": list(server.transcript),
        }
        base = os.path.join(self.folder, "%06d" % number)
        write_atomically(base + ".eml", content)
        write_atomically(base + ".json", json.dumps(record))
        return "250 OK: queued as %d" % number


def main():
    folder = os.path.abspath(sys.argv[1])
    logging.getLogger("mail.log").setLevel(logging.ERROR)
    password = load_password(folder)
    spool = Spool(folder, password)
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(os.path.join(folder, "smtp-server.pem"), os.path.join(folder, "smtp-server.key"))

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)

    def factory(name, tls):
        def make():
            return RecordingSMTP(
                spool,
                server_name=name,
                hostname="peer.quorvina.test",
                tls_context=context if tls else None,
                auth_require_tls=tls,
                authenticator=spool,
                timeout=60,
                loop=loop,
            )
        return make

    tls_server = loop.run_until_complete(loop.create_server(factory("tls", True), host="127.0.0.1", port=0))
    plain_server = loop.run_until_complete(loop.create_server(factory("plain", False), host="127.0.0.1", port=0))
    tls_port = tls_server.sockets[0].getsockname()[1]
    plain_port = plain_server.sockets[0].getsockname()[1]
    loop.add_signal_handler(signal.SIGTERM, loop.stop)

    write_atomically(os.path.join(folder, "smtp.pid"), "%d\n" % os.getpid())
    write_atomically(
        os.path.join(folder, "smtp.env"),
        "export QUORVINA_TEST_SMTP_PORT=\"%d\"\n"
        "export QUORVINA_TEST_SMTP_PLAIN_PORT=\"%d\"\n"
        "export QUORVINA_TEST_SMTP_CA=\"%s\"\n"
        "export QUORVINA_TEST_SMTP_USER=\"%s\"\n"
        "export QUORVINA_TEST_SMTP_PASSWORD=\"%s\"\n"
        "export QUORVINA_TEST_SMTP_SPOOL=\"%s\"\n"
        "export QUORVINA_TEST_SMTP_AUTH_LOG=\"%s\"\n"
        % (tls_port, plain_port, os.path.join(folder, "smtp-ca.pem"), USER, password, spool.folder, spool.auth_log),
        0o600,
    )
    loop.run_forever()


if __name__ == "__main__":
    main()
