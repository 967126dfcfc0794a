"""fido2-token (libfido2's own tool) against the simulated FIDO devices, and the credentials
the tests plant in them: shared by the e2e tests and the simulator's own tests."""

import base64
import os

from tty_run import run, run_with_tty

from fido.credentials import Credential  # importable once fido_fixtures is loaded

PIN = "1234"
WRONG_PIN = "0000"
PREVIEW_ONLY = ("U2F_V2", "FIDO_2_0", "FIDO_2_1_PRE")
LARGE_BLOB_KEY = bytes(range(32))

# Three relying parties, five credentials; the RPs come in the order of their first credential.
ALICE = Credential("example.com", "Example Corp", bytes.fromhex("a1a1"), "alice@example.com",
                   "Alice Example", bytes.fromhex("c1" * 16))
BOB = Credential("login.test", None, bytes.fromhex("b0b0"), "bob", None,
                 bytes.fromhex("c2" * 32), cred_protect=2, large_blob_key=LARGE_BLOB_KEY)
CAROL = Credential("example.com", "Example Corp", bytes.fromhex("ca201e"), "carol", "Carol",
                   bytes.fromhex("c3" * 20), "eddsa")
DAVE = Credential("shop.example", "Shop", bytes.fromhex("da7e"), "dave", "Dave D.",
                  bytes.fromhex("c4" * 16), cred_protect=3)
ERIN = Credential("login.test", None, bytes.fromhex("e1e1"), "erin", "Erin",
                  bytes.fromhex("c5" * 24))
PLANTED = [ALICE, BOB, CAROL, DAVE, ERIN]
KEY_ORDER = [ALICE, CAROL, BOB, ERIN, DAVE]  # relying party by relying party
UNKNOWN_ID = bytes.fromhex("dead" * 8)

RP_LINES = {
    "example.com": "o3mm9u6vuaVeN4wRgDTidR5oL6ufLTCrE9ISVYbOGUc= example.com",
    "login.test": "9vyT2CMbt/F8P5Dc404u+afQo4UjOWYJQ3RQxpXQyFA= login.test",
    "shop.example": "D1lGPGBsWw5dPagfNuP3wXWsIwxg51whRM47dSJHYHw= shop.example",
}
# fido2-token -L -k: credential ID, display name, user ID, key type, protection.
CREDENTIAL_LINES = {
    ALICE: "wcHBwcHBwcHBwcHBwcHBwQ== Alice Example oaE= es256 uvopt",
    BOB: "wsLCwsLCwsLCwsLCwsLCwsLCwsLCwsLCwsLCwsLCwsI= (null) sLA= es256 uvopt+id",
    CAROL: "w8PDw8PDw8PDw8PDw8PDw8PDw8M= Carol yiAe eddsa uvopt",
    DAVE: "xMTExMTExMTExMTExMTExA== Dave D. 2n4= es256 uvreq",
    ERIN: "xcXFxcXFxcXFxcXFxcXFxcXFxcXFxcXF Erin 4eE= es256 uvopt",
}


def b64(data: bytes) -> str:
    return base64.b64encode(data).decode()


def numbered(lines):
    return [f"{index:02}: {line}" for index, line in enumerate(lines)]


def token_tool(fido_devices, device, *args, pin=PIN):
    """fido2-token ARGS DEVICE, the PIN typed when it asks."""
    env = {**os.environ, **fido_devices.env()}
    return run_with_tty(["fido2-token", *args, device.path], [pin], env)


def listing(fido_devices, device, *args):
    result = token_tool(fido_devices, device, *args)
    assert result.returncode == 0, result.stderr
    return result.stdout.splitlines()


def rps_listed(fido_devices, device):
    return listing(fido_devices, device, "-L", "-r")


def credentials_listed(fido_devices, device, rp_id):
    return listing(fido_devices, device, "-L", "-k", rp_id)


def metadata(fido_devices, device):
    return listing(fido_devices, device, "-I", "-c")


def expected_listings(credentials):
    """What -L -r and -L -k RP show for credentials in the key's order."""
    rps = list(dict.fromkeys(credential.rp_id for credential in credentials))
    per_rp = {rp: numbered(CREDENTIAL_LINES[each] for each in credentials if each.rp_id == rp)
              for rp in rps}
    return numbered(RP_LINES[rp] for rp in rps), per_rp


def check_listings(fido_devices, device, credentials):
    rp_lines, per_rp = expected_listings(credentials)
    assert rps_listed(fido_devices, device) == rp_lines
    for rp, lines in per_rp.items():
        assert credentials_listed(fido_devices, device, rp) == lines, rp


def fido2_token(fido_devices, *args, answers=None):
    argv = ["fido2-token", *args]
    env = {**os.environ, **fido_devices.env()}
    if answers is None:
        return run(argv, env)
    return run_with_tty(argv, answers, env)


def info_lines(fido_devices, path):
    result = fido2_token(fido_devices, "-I", path)
    assert result.returncode == 0, result.stderr
    return dict(line.split(": ", 1) for line in result.stdout.splitlines() if ": " in line)


def set_pin(fido_devices, device, pin):
    return fido2_token(fido_devices, "-S", device.path, answers=[pin, pin])


def change_pin(fido_devices, device, current, new):
    return fido2_token(fido_devices, "-C", device.path, answers=[current, new, new])
