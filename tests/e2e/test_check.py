"""check: the key's weak spots read without changing anything, as text lines, JSON and the exit
codes of monitoring plugins, against the virtual key and the simulated FIDO authenticator."""

import datetime
import json
import pathlib
import re
from dataclasses import dataclass, field

import jsonschema
import pytest
from applets import ber_tlv, piv, totp
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID
from virtualkey import make_key

SCHEMA = pathlib.Path(__file__).resolve().parents[2] / "doc" / "json" / "check.schema.json"
PCSC_LINE = re.compile(r"Failed SCard\w+: -?\d+\n")
HINT = "Run with --help for more information.\n"
FIDO_PIN = "1234"
PIN, PUK, MGMT = "654321", "87654321", bytes(range(1, 25))
EC_KEY = ec.derive_private_key(0x0C4E_C4ED_1234, ec.SECP256R1())
OTHER_KEY = ec.derive_private_key(0x07E4_0000_5678, ec.SECP256R1())
NOW = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
DAY = datetime.timedelta(days=1)

NO_FIDO = "Note: No FIDO2 authenticator of a Quenlix Key was found; FIDO2 was not checked\n"
NO_READER = "Note: No smart-card reader holds a Quenlix Key; PIV and TOTP were not checked\n"
NO_KEY_METADATA = ("Note: The PIV function does not report the metadata of its keys; the default "
                   "management key and whether the certificates belong to their slots' keys were not checked\n")
DEFAULTS = [
    "Problem: The PIV PIN is the default PIN. Fix: quenlix-key piv --change-pin - --pin -",
    "Problem: The PIV PUK is the default PUK. Fix: quenlix-key piv --change-puk - --puk -",
    "Problem: The PIV management key is the default management key. Fix: quenlix-key piv --set-management-key - --management-key -",
]

# What a check may send: SELECT, GET DATA, GET METADATA, GET RESPONSE and TOTP GET PIN INFO
# (INS 10, which no other applet of the key has); FIDO2 getInfo and getPINRetries.
READ_ONLY_INS = {0xA4, 0xCB, 0xF7, 0xC0, 0x10}
READ_ONLY_FIDO = {"getInfo", "clientPIN:getPINRetries"}


def iso(moment):
    return moment.strftime("%Y-%m-%dT%H:%M:%SZ")


def certificate_object(public_key, not_before, not_after):
    name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "Checked")])
    builder = x509.CertificateBuilder(name, name, public_key, 7, not_before, not_after)
    der = builder.sign(OTHER_KEY, hashes.SHA256()).public_bytes(serialization.Encoding.DER)
    return ber_tlv.encode(0x53, ber_tlv.encode(0x70, der) + bytes.fromhex("710100FE00"))


def slot_certificate(slot, not_before=NOW - 10 * DAY, not_after=NOW + 365 * DAY, key=EC_KEY):
    return {piv.SLOT_OBJECTS[slot]: certificate_object(key.public_key(), not_before, not_after)}


@dataclass
class Planted:
    """A state planted on an otherwise clean key; the key in 9A and its own certificate stay."""
    piv: dict = field(default_factory=dict)
    objects: dict = field(default_factory=dict)
    totp: dict = field(default_factory=dict)
    fido: dict = field(default_factory=dict)
    days: int = None


def clean_piv(**options):
    objects = {**slot_certificate(0x9A), **options.pop("objects", {})}
    settings = dict(pin=PIN, puk=PUK, management_key=MGMT, slot_keys={0x9A: EC_KEY}, objects=objects)
    return piv.make(**{**settings, **options})


def planted_key(insert, fido_devices, state):
    card = insert(make_key(plugins=False, extra_applets=[clean_piv(objects=state.objects, **state.piv), totp.make(**state.totp)]))
    device = fido_devices.add(**{"pin": FIDO_PIN, **state.fido})
    return card, device


def check(run, fido_devices, *args):
    return without_pcsc_lines(run("check", *args, env=fido_devices.env()))


def without_pcsc_lines(result):
    """The empty reader's connect failure is a line of the PC/SC layer, as for every command."""
    return result._replace(stdout=PCSC_LINE.sub("", result.stdout))


def credentials(card, device):
    applet = card.find_applet(piv.PIV_AID)
    return applet.pin.tries_left, applet.puk.tries_left, device.state().retries


def assert_read_only(card, device=None):
    sent = {command[1] for command, _ in card.log}
    assert sent <= READ_ONLY_INS, card.log_text()
    assert device is None or set(device.state().commands) <= READ_ONLY_FIDO, device.state().commands


def summary(problems, warnings):
    if problems == warnings == 0:
        return "No problems found"
    plural = lambda count, word: f"{count} {word}" + ("" if count == 1 else "s")
    return f"{plural(problems, 'problem')}, {plural(warnings, 'warning')}"


# Each finding alone: its line, severity, slot and the exit code.
EXPIRED = NOW - 2 * DAY
EXPIRING = NOW + 20 * DAY
LATER = NOW + 10 * DAY
PLANTED = {
    "clean": (Planted(), None, None, None, 0),
    "expired": (Planted(objects=slot_certificate(0x9A, NOW - 400 * DAY, EXPIRED)),
                f"Problem: The certificate in slot 9A expired at {iso(EXPIRED)}. Fix: quenlix-key piv --import-certificate 9A --input FILE --management-key -",
                "problem", "9A", 2),
    "expiring-within-30-days": (Planted(objects=slot_certificate(0x9A, NOW - DAY, EXPIRING)),
                                f"Warning: The certificate in slot 9A expires at {iso(EXPIRING)}. Fix: quenlix-key piv --import-certificate 9A --input FILE --management-key -",
                                "warning", "9A", 1),
    "expiring-not-within-5-days": (Planted(objects=slot_certificate(0x9A, NOW - DAY, EXPIRING), days=5), None, None, None, 0),
    "not-yet-valid": (Planted(objects=slot_certificate(0x9A, LATER, LATER + 365 * DAY)),
                      f"Warning: The certificate in slot 9A is not valid before {iso(LATER)}", "warning", "9A", 1),
    "mismatch": (Planted(objects=slot_certificate(0x9A, key=OTHER_KEY)),
                 "Problem: The certificate in slot 9A does not belong to the slot's key. Fix: quenlix-key piv --delete-certificate 9A --management-key -",
                 "problem", "9A", 2),
    "certificate-without-key": (Planted(objects=slot_certificate(0x85)),
                                "Warning: The certificate in slot 85 has no key in its slot. Fix: quenlix-key piv --delete-certificate 85 --management-key -",
                                "warning", "85", 1),
    "piv-pin-retries-low": (Planted(piv=dict(pin_tries_left=1)), "Warning: The PIV PIN has 1 of 3 retries left", "warning", None, 1),
    "piv-pin-blocked": (Planted(piv=dict(pin_tries_left=0)), "Problem: The PIV PIN is blocked. Fix: quenlix-key piv --unblock-pin - --puk -", "problem", None, 2),
    "piv-puk-retries-low": (Planted(piv=dict(puk_tries_left=2)), "Warning: The PIV PUK has 2 of 3 retries left", "warning", None, 1),
    "piv-puk-blocked": (Planted(piv=dict(puk_tries_left=0)), "Problem: The PIV PUK is blocked", "problem", None, 2),
    "fido-pin-retries-low": (Planted(fido=dict(retries=5)), "Warning: The FIDO2 PIN has 5 of 8 retries left", "warning", None, 1),
    "fido-pin-blocked": (Planted(fido=dict(retries=0)), "Problem: The FIDO2 PIN is blocked. Fix: quenlix-key fido --reset", "problem", None, 2),
    "fido-no-pin": (Planted(fido=dict(pin=None)), "Warning: The FIDO2 authenticator has no PIN. Fix: quenlix-key fido --set-pin -", "warning", None, 1),
    "totp-pin-retries-low": (Planted(totp=dict(pin="1234", tries_left=1)), "Warning: The TOTP PIN has 1 of 3 retries left", "warning", None, 1),
    "totp-pin-blocked": (Planted(totp=dict(pin="1234", tries_left=0)), "Problem: The TOTP PIN is blocked. Fix: quenlix-key totp --reset-pin", "problem", None, 2),
}


@pytest.mark.parametrize("name", PLANTED)
def test_each_planted_state_gives_its_finding_and_exit_code_without_changing_the_key(name, insert, fido_devices, run):
    state, line, severity, slot, status = PLANTED[name]
    card, device = planted_key(insert, fido_devices, state)
    before = credentials(card, device)
    days = () if state.days is None else ("--days", str(state.days))
    text = check(run, fido_devices, *days)
    problems, warnings = int(severity == "problem"), int(severity == "warning")
    expected = (line + "\n" if line else "") + summary(problems, warnings) + "\n"
    assert (text.status, text.stdout, text.stderr) == (status, expected, "")

    document = json.loads(check(run, fido_devices, "--json", *days).stdout)
    jsonschema.Draft202012Validator(json.loads(SCHEMA.read_text())).validate(document)
    findings = [(f["severity"], f["slot"]) for f in document["findings"]]
    assert (document["problems"], document["warnings"], findings) == (problems, warnings, [(severity, slot)] if line else [])
    assert credentials(card, device) == before
    assert_read_only(card, device)


def json_text(document):
    """The text the document stands for."""
    lines = [f"{f['severity'].capitalize()}: {f['message']}" + (f". Fix: {f['fix']}" if f["fix"] else "") for f in document["findings"]]
    lines += [f"Note: {note}" for note in document["notes"]]
    return "".join(line + "\n" for line in lines) + summary(document["problems"], document["warnings"]) + "\n"


def test_a_fresh_key_shows_its_defaults_until_they_are_changed(key, fido_devices, run):
    fido = fido_devices.add()
    first = check(run, fido_devices)
    no_pin = "Warning: The FIDO2 authenticator has no PIN. Fix: quenlix-key fido --set-pin -"
    assert (first.status, first.stdout) == (2, "\n".join(DEFAULTS + [no_pin, "3 problems, 1 warning"]) + "\n")
    document = json.loads(check(run, fido_devices, "--json").stdout)
    jsonschema.Draft202012Validator(json.loads(SCHEMA.read_text())).validate(document)
    assert json_text(document) == first.stdout
    assert [f["id"] for f in document["findings"]] == ["piv-default-pin", "piv-default-puk", "piv-default-management-key", "fido-no-pin"]

    for args in (("piv", "-p", piv.DEFAULT_PIN.decode(), "--change-pin", PIN), ("piv", "--puk", piv.DEFAULT_PUK.decode(), "--change-puk", PUK),
                 ("piv", "-k", piv.DEFAULT_MANAGEMENT_KEY.hex(), "--set-management-key", MGMT.hex()), ("fido", "--set-pin", FIDO_PIN)):
        assert run(*args, env=fido_devices.env()).status == 0
    key.clear_log()
    earlier = len(fido.state().commands)
    assert check(run, fido_devices)[:2] == (0, "No problems found\n")
    assert_read_only(key)
    assert set(fido.state().commands[earlier:]) <= READ_ONLY_FIDO


def test_what_cannot_be_reached_is_a_note_and_the_rest_is_checked(insert, no_key, fido_devices, run):
    fido_devices.add(pin=FIDO_PIN, retries=5)
    alone = check(run, fido_devices)
    assert (alone.status, alone.stdout) == (1, "Warning: The FIDO2 PIN has 5 of 8 retries left\n" + NO_READER + "0 problems, 1 warning\n")

    card = insert(make_key())
    without_fido = without_pcsc_lines(run("check"))
    assert (without_fido.status, without_fido.stdout) == (2, "\n".join(DEFAULTS) + "\n" + NO_FIDO + "3 problems, 0 warnings\n")
    assert_read_only(card)

    insert(make_key(plugins=False))
    neither = without_pcsc_lines(run("check"))
    assert neither.stdout == ("Note: The key has no PIV function; PIV was not checked\n"
                              "Note: The key has no TOTP function; TOTP was not checked\n" + NO_FIDO + "No problems found\n")


def test_a_card_without_key_metadata_skips_those_checks_and_still_dates_its_certificates(insert, fido_devices, run):
    # Another key's certificate, expired: only the date can be judged.
    objects = slot_certificate(0x9A, NOW - 400 * DAY, EXPIRED, key=OTHER_KEY)
    card = insert(make_key(plugins=False, extra_applets=[clean_piv(objects=objects, management_key=piv.DEFAULT_MANAGEMENT_KEY, key_metadata_sw=0x6D00)]))
    fido_devices.add(pin=FIDO_PIN)
    result = check(run, fido_devices)
    expired = f"Problem: The certificate in slot 9A expired at {iso(EXPIRED)}. Fix: quenlix-key piv --import-certificate 9A --input FILE --management-key -\n"
    totp_missing = "Note: The key has no TOTP function; TOTP was not checked\n"
    assert (result.status, result.stdout) == (2, expired + NO_KEY_METADATA + totp_missing + "1 problem, 0 warnings\n")
    assert_read_only(card)


def test_findings_come_in_report_order_and_json_carries_the_same(insert, fido_devices, run):
    objects = {**slot_certificate(0x9C, key=OTHER_KEY), **slot_certificate(0x83), **slot_certificate(0x9D, NOW - DAY, EXPIRING)}
    state = Planted(piv=dict(pin=piv.DEFAULT_PIN, pin_tries_left=2, slot_keys={0x9A: EC_KEY, 0x9C: EC_KEY, 0x9D: EC_KEY}),
                    objects=objects, totp=dict(pin="1234", tries_left=0), fido=dict(retries=7))
    planted_key(insert, fido_devices, state)
    text = check(run, fido_devices)
    assert [line.split(":")[0] + (line.split("slot ")[1][:2] if "slot " in line else "") for line in text.stdout.splitlines()] == [
        "Problem", "Problem9C", "Problem", "Warning", "Warning9D", "Warning83", "Warning", "3 problems, 4 warnings"]
    document = json.loads(check(run, fido_devices, "--json").stdout)
    jsonschema.Draft202012Validator(json.loads(SCHEMA.read_text())).validate(document)
    assert (text.status, json_text(document)) == (2, text.stdout)
    assert [f["id"] for f in document["findings"]] == [
        "piv-default-pin", "piv-certificate-mismatch", "totp-pin-blocked", "piv-pin-retries-low",
        "piv-certificate-expiring", "piv-certificate-without-key", "fido-pin-retries-low"]


def test_no_key_at_all_and_a_missing_fido_path_fail_as_other_commands_do(no_key, fido_devices, run):
    nothing = without_pcsc_lines(run("check"))
    assert (nothing.status, nothing.stdout) == (-1, "")
    assert nothing.stderr.startswith("Could not connect to any Quenlix Key\n") and nothing.stderr.endswith(HINT)
    fido_devices.add()
    missing = check(run, fido_devices, "-f", "/dev/none")
    assert (missing.status, missing.stdout) == (-1, "")
    assert missing.stderr.startswith("Could not find any FIDO device with the path /dev/none")
    assert check(run, fido_devices, "--days", "0").status != 0


def test_a_card_without_pin_metadata_gets_a_note_and_the_rest_is_checked(insert, fido_devices, run):
    card = insert(make_key(plugins=False, extra_applets=[clean_piv(management_key=piv.DEFAULT_MANAGEMENT_KEY), totp.make()]))
    card.inject("00F70080", 0x6D00, times=None)
    fido_devices.add(pin=FIDO_PIN)
    result = check(run, fido_devices)
    assert (result.status, result.stdout) == (2, DEFAULTS[2] + "\nNote: The PIV function does not report the state of its PIN and PUK; "
                                              "their defaults and retries were not checked\n1 problem, 0 warnings\n")
