"""A real SMTP server for the tests: it takes every mail on 127.0.0.1 and
prints each as one JSON line ({"from", "to", "data"}) on standard output.
It stops when its standard input ends: when the test that started it is
gone, even a test killed before it could stop it.

    python3 smtp_catcher.py PORT
"""
import json
import sys

from aiosmtpd.controller import Controller


class Catch:
    async def handle_DATA(self, server, session, envelope):
        print(json.dumps({
            "from": envelope.mail_from,
            "to": envelope.rcpt_tos,
            "data": envelope.content.decode("utf-8", "replace"),
        }), flush=True)
        return "250 OK"


def main():
    controller = Controller(Catch(), hostname="127.0.0.1", port=int(sys.argv[1]))
    controller.start()
    print(json.dumps({"ready": controller.port}), flush=True)
    try:
        sys.stdin.buffer.read()
    finally:
        controller.stop()


if __name__ == "__main__":
    main()
