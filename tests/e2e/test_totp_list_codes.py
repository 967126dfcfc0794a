"""totp --list-codes: every slot's code from one session, each cross-checked with oathtool."""

import subprocess
import time

import pytest
from applets import totp
from virtualkey import READER0, make_key

HINT = "Run with --help for more information.\n"
PIN = "1234"
SELECT = bytes.fromhex("00A40400")
VERIFY_PIN = bytes.fromhex("0012")
GENERATE_CODE = bytes.fromhex("0024")

# Five slots in the card's order: two PIN-protected, one without issuer, an 8-digit SHA-512 one
# and one with a 60-second period; an account with an escape sequence shows escaped.
SLOTS = {
    0: {"key": bytes(range(20)), "account": "alice", "issuer": "Mail Co"},
    2: {"key": bytes(range(1, 33)), "account": "chat\x1b[31m"},
    3: {"key": bytes(range(2, 66)), "account": "bob", "issuer": "Bank", "algorithm": "SHA512",
        "digits": 8, "pin_protected": True},
    5: {"key": bytes(range(3, 23)), "account": "carol", "issuer": "Shop", "period": 60},
    9: {"key": bytes(range(4, 36)), "account": "dave", "issuer": "Work", "algorithm": "SHA256",
        "pin_protected": True},
}
NAMES = {0: "Mail Co: alice", 2: "chat\\x1B[31m", 3: "Bank: bob", 5: "Shop: carol", 9: "Work: dave"}


def oathtool(slot, at):
    """oathtool's code for the slot's secret and settings at the given time."""
    algorithm = slot.get("algorithm", "SHA1")
    result = subprocess.run(
        ["oathtool", f"--totp={algorithm}", f"--digits={slot.get('digits', 6)}",
         f"--time-step-size={slot.get('period', 30)}", "-N", f"@{at}", slot["key"].hex()],
        check=True, capture_output=True, text=True)
    return result.stdout.strip()


def list_codes_in_one_window(run, *args):
    """--list-codes until the run starts and ends in the same 30- and 60-second windows."""
    for _ in range(3):
        before = int(time.time())
        result = run("totp", "--list-codes", "-r", READER0, *args)
        after = int(time.time())
        if before // 30 == after // 30:
            return result, before, after
    pytest.fail("every run crossed a window boundary")


@pytest.mark.parametrize("pin_args", [(), ("--pin", PIN)], ids=["without-pin", "with-pin"])
def test_every_code_matches_oathtool_from_one_select(insert, run, pin_args):
    card = insert(make_key(plugins=False, extra_applets=[totp.make(pin=PIN, slots=SLOTS)]))
    card.clear_log()
    result, before, after = list_codes_in_one_window(run, *pin_args)
    assert (result.status, result.stderr) == (0, ""), result.stderr

    lines = result.stdout.splitlines()
    assert [line.split("\t")[0] for line in lines] == [f"SLOT #{n}" for n in SLOTS]
    for line, (number, slot) in zip(lines, SLOTS.items()):
        _, code, seconds, name = line.split("\t")
        assert name == NAMES[number]
        if slot.get("pin_protected") and not pin_args:
            assert (code, seconds) == ("PIN-PROTECTED", "")
            continue
        period = slot.get("period", 30)
        assert code == oathtool(slot, before), line
        assert period - after % period <= int(seconds) <= period - before % period, line

    commands = card.commands()
    assert sum(command.startswith(SELECT) for command in commands) == 1
    verifies = [command for command in commands if command.startswith(VERIFY_PIN)]
    assert len(verifies) == (1 if pin_args else 0)
    assert all(command.endswith(PIN.encode()) for command in verifies)
    protected = sum(bool(slot.get("pin_protected")) for slot in SLOTS.values())
    generated = [command[:2] for command in commands].count(GENERATE_CODE)
    assert generated == len(SLOTS) - (0 if pin_args else protected)


def test_wrong_pin_ends_before_any_code_and_costs_one_try(insert, run):
    card = insert(make_key(plugins=False, extra_applets=[totp.make(pin=PIN, slots=SLOTS)]))
    applet = card.find_applet(totp.TOTP_AID)
    tries = applet.pin.tries_left
    card.clear_log()
    result = run("totp", "--list-codes", "--pin", "9999", "-r", READER0)
    assert (result.status, result.stdout) == (-6, "")
    assert result.stderr == (
        f"Authentication failed because the provided credential is invalid, remaining retries: {tries - 1}\n" + HINT)
    assert applet.pin.tries_left == tries - 1
    assert not any(command.startswith(GENERATE_CODE) for command in card.commands())
