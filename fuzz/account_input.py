#!/usr/bin/env python3
"""Writes an input of the account fuzzer (fuzz_account.cpp) from a readable plan, so that a case
worth keeping can be committed under fuzz/corpus/account/ and replayed. The bytes follow
libFuzzer's FuzzedDataProvider: whole numbers are taken from the end of the input, most
significant byte first; text from the front, ended by a backslash and one other byte.

  fuzz/account_input.py leader_write_behind_retry fuzz/corpus/account/leader_write_behind_retry
"""
import sys


class Input:
    def __init__(self):
        self.front = bytearray()
        self.back = bytearray()  # in the order they are taken

    def number(self, lo, hi, value):
        """What ConsumeIntegralInRange(lo, hi) returns as `value`."""
        assert lo <= value <= hi
        span, offset, width = hi - lo, 0, 0
        while offset < 64 and (span >> offset) > 0:
            width += 1
            offset += 8
        raw = value - lo  # below span + 1, so the modulo keeps it
        self.back += raw.to_bytes(width, "big")

    def boolean(self, value):
        self.number(0, 255, 1 if value else 0)

    def text(self, value):
        data = value.encode().replace(b"\\", b"\\\\")
        self.front += data + b"\\x"

    def bytes(self):
        return bytes(self.front) + bytes(reversed(self.back))


# Index tables of the fuzz target.
NICKNAMES = ["Ann", "", "Pilot_7", "n" * 800, "a/b", "\u00dcn\u00ef"]
IDS = ["Other", "a", "", "x&ID=y z", "i" * 3000, "\xff\xfe", "Ann"]
STEPS = {"read": 0, "credit": 1, "credit2": 2, "leader": 3, "exchange": 4, "reopen": 5, "pause": 6}
STATUSES = [200, 201, 204, 299, 300, 301, 302, 304, 307, 400, 401, 404, 412, 500, 503, 100, 199, 999]
VALUES = ["null", "41", "\"41\"", "7.5", "true", "{}", "[]", "\"abc\"", "2147483647", "-2147483648",
          "2147483648", "1e400", " 12 ", "\"true\"", "false", "{\"a\":1}", "100", "99", "150", "\"150\"", "-5"]


def clean_reply(i, status, value, etag=None):
    """A well-formed reply with an exact length: `status`, the body VALUES[value]."""
    i.number(0, 5, 1)  # not raw bytes
    i.boolean(True)
    i.number(0, len(STATUSES) - 1, STATUSES.index(status))
    i.boolean(etag is not None)
    if etag is not None:
        i.number(0, 9, etag)
    i.number(0, 6, 0)  # no other headers
    i.number(0, 3, 0)  # a body from the table
    i.number(0, len(VALUES) - 1, VALUES.index(value))
    i.number(0, 5, 3)  # exact length, orderly close


def account_input(nickname, prefix, steps, first_count, tree, forms, delay_ms):
    i = Input()
    i.number(0, len(NICKNAMES) - 1, NICKNAMES.index(nickname))
    i.number(0, 3, ["", "", "pre_", "x/"].index(prefix))
    i.number(1, 6, len(steps))
    for kind, ident, *pause in steps:
        i.number(0, 6, STEPS[kind])
        i.number(0, len(IDS) - 1, IDS.index(ident))
        if kind == "pause":
            i.number(1, 3000, pause[0])
    i.boolean(first_count is not None)
    if first_count is not None:
        i.number(0, 400, first_count)
    i.number(1, 10, len(tree))
    for reply in tree:
        clean_reply(i, *reply)
    i.number(0, 3, len(forms))
    for reply in forms:
        clean_reply(i, *reply)
    i.number(0, 7, 7 if delay_ms else 0)
    if delay_ms:
        i.number(1, 60, delay_ms)
    return i.bytes()


# A credit is refused before it writes anything (kept, tried again a game second later), then
# identifiers are recorded, on a tree that takes 60 ms over each request. A harness whose waits
# let game time pass had the retry come due in the middle of a leader write and took the retry's
# request for the leader write's.
CASES = {
    "leader_write_behind_retry": dict(
        nickname="Ann", prefix="",
        steps=[("credit", "Other")] + [("leader", "Other")] * 5,
        first_count=150,
        tree=[(503, "null")] + [(200, "150", 1)] * 9,
        forms=[],
        delay_ms=60),
}

if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in CASES:
        sys.exit("usage: account_input.py {%s} OUTPUT" % "|".join(CASES))
    with open(sys.argv[2], "wb") as out:
        out.write(account_input(**CASES[sys.argv[1]]))
