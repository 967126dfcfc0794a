"""--json: one JSON document per information action, held to the published schemas and to the
values that the same action prints as text; refused by every action that changes the key."""

import json
import pathlib
import re
from datetime import datetime
from typing import Callable, NamedTuple

import jsonschema
import pytest
from applets import piv, piv_keys, totp
from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import ec, rsa
from fido_token_tool import PLANTED
from test_piv_certificates import import_certificate, self_signed
from test_piv_command import MGMT
from virtualkey import READER0, make_key, make_plain_card

SCHEMAS = pathlib.Path(__file__).resolve().parents[2] / "doc" / "json"
HINT = "Run with --help for more information.\n"
FIDO_PIN = "1234"
TOTP_KEY = bytes(range(0x20, 0x34))
PCSC_LINE = re.compile(r"Failed SCard\w+: -?\d+\n")


def validator(name):
    store = {}
    for path in SCHEMAS.glob("*.schema.json"):
        schema = json.loads(path.read_text())
        store[schema["$id"]] = schema
    schema = store[f"urn:quenlix-key:json:{name}"]
    return jsonschema.Draft202012Validator(schema, resolver=jsonschema.RefResolver.from_schema(schema, store=store))


def document(result, schema):
    """The one JSON object on standard output, checked against its schema."""
    assert result.status == 0, result.stderr
    assert result.stdout.endswith("\n") and result.stdout.count("\n") == 1, result.stdout
    parsed = json.loads(result.stdout.encode("utf-8"))  # bytes that are not UTF-8 fail here
    assert isinstance(parsed, dict)
    validator(schema).validate(parsed)
    return parsed


# --- the text each document stands for ------------------------------------------------------


def with_detail(name, detail):
    return (name or "") + (f" ({detail})" if detail else "")


def info_text(d):
    serial = f"Serial Number:\t{d['serial']}\n" if d["serial"] is not None else ""
    return f"Name:\t\t{d['name']}\nVersion:\t{d['version']}\nDate:\t\t{d['date']}\n" + serial


def list_text(d):
    text = ""
    readers = d.get("readers")
    if readers and "serial" in readers[0]:
        text += "".join(f"{r['name']}\t{'' if r['serial'] is None else r['serial']}\n" for r in readers)
    elif readers is not None:
        text += "Smartcard readers:\n" + "".join(r["name"] + "\n" for r in readers)
    if "fido_devices" in d:
        text += "FIDO device paths:\n" + "".join(device["path"] + "\n" for device in d["fido_devices"])
    return text


def fido_info_text(d):
    return (f"Product name:\t\t{d['product']}\nFIDO device path:\t{d['path']}\n"
            f"Device version:\t\t{d['version']}\nAAGuid:\t\t\t{d['aaguid']}\n"
            f"Supported protocols:\t{', '.join(d['protocols'])}\n")


def credentials_text(d):
    text = f"Discoverable credentials:\t{d['existing']} / {d['existing'] + d['remaining']}\n"
    for party in d["relying_parties"]:
        text += f"Relying party: {with_detail(party['id'], party['name'])}\n"
        for c in party["credentials"]:
            text += (f"\tUser:\t\t{with_detail(c['user_name'], c['user_display_name'])}\n"
                     f"\tUser ID:\t{c['user_id']}\n\tCredential ID:\t{c['credential_id']}\n")
    return text


def totp_pin_text(d):
    blocked = ", PIN IS BLOCKED" if d["tries_left"] == 0 else ""
    return f"PIN is set:\t\t{int(d['pin_set'])}\nPIN Tries Left/Max:\t{d['tries_left']} / {d['max_tries']}{blocked}\n"


def totp_slots_text(d):
    text = f"Configured / Total TOTP Slots: {d['configured']} / {d['total']}\n"
    for s in d["slots"]:
        text += f"SLOT #{s['slot']}{', PIN-PROTECTED' if s['pin_protected'] else ''}\n\tACCOUNT:\t{s['account']}\n"
        text += f"\tISSUER:\t\t{s['issuer']}\n" if s["issuer"] is not None else ""
    return text


def piv_info_text(d):
    return (f"Version:\t\t\t{d['version']}\nSerial Number:\t\t\t{d['serial']}\n"
            f"Cardholder Unique Id:\t\t{d['chuid'] or ''}\nCard Capability Container:\t{d['ccc'] or ''}\n"
            f"Remaining PIN Retries:\t\t{d['pin']['remaining']} / {d['pin']['total']}\n"
            f"Remaining PUK Retries:\t\t{d['puk']['remaining']} / {d['puk']['total']}\n")


def certificate_time(iso):
    """The listing's form of an ISO 8601 UTC time."""
    moment = datetime.strptime(iso, "%Y-%m-%dT%H:%M:%SZ")
    return f"{moment:%b} {moment.day:2d} {moment:%H:%M:%S} {moment.year} GMT"


def certificate_lines(c):
    if "error" in c:
        return f"Slot: {c['slot']}\n\t{c['error']}\n"
    return (f"Slot: {c['slot']}\n\tAlgorithm: {c['algorithm']}{c['bits']}\n\tSubject: {c['subject']}\n"
            f"\tIssuer: {c['issuer']}\n\tFingerprint: {c['fingerprint']}\n"
            f"\tIssued at: {certificate_time(c['not_before'])}\n\tExpires at: {certificate_time(c['not_after'])}\n")


def certificates_text(d):
    return "".join(map(certificate_lines, d["certificates"])) or "No certificates found\n"


def keys_text(d):
    key = d["management_key"]
    text = f"Management key:\t{key['algorithm']}{', default' if key['default'] else ''}\n"
    fits = {"none": "none", "matches": "matches the key", "mismatch": "does not match the key"}
    for s in d["slots"]:
        text += (f"Slot: {s['slot']}\n\tAlgorithm: {s['algorithm']}\n\tOrigin: {s['origin']}\n"
                 f"\tPIN policy: {s['pin_policy']}\n\tTouch policy: {s['touch_policy']}\n"
                 f"\tCertificate: {fits[s['certificate']]}\n")
    return text


def same_totp_code(text, d):
    """The code of the same time window; the seconds left may have moved on between the runs."""
    match = re.fullmatch(r"TOTP code: (\d+)\nExpires in: (\d+) seconds\n", text)
    assert match and d["slot"] == 3
    if match[1] != d["code"]:  # the hour-long window ended between the two runs
        assert int(match[2]) <= 2
    else:
        assert abs(int(match[2]) - d["expires_in"]) <= 2


def same_listed_codes(text, d):
    """The lines of the same slots; as for same_totp_code, a code may have moved on."""
    lines = text.splitlines()
    assert len(lines) == len(d["codes"]) > 0
    for line, c in zip(lines, d["codes"]):
        slot, code, seconds, name = line.split("\t")
        assert slot == f"SLOT #{c['slot']}"
        assert name == (f"{c['issuer']}: " if c["issuer"] is not None else "") + c["account"]
        if c["code"] is None:
            assert (code, seconds, c["expires_in"]) == ("PIN-PROTECTED", "", None)
        elif code != c["code"]:
            assert int(seconds) <= 2
        else:
            assert abs(int(seconds) - c["expires_in"]) <= 2


def fido_settings_text(d):
    def shown(value, true, false):
        return "not supported" if value is None else (true if value else false)
    left = d["remaining_discoverable_credentials"]
    return (f"Minimum PIN length:\t{d['min_pin_length']}\n"
            f"Force PIN change:\t{shown(d['force_pin_change'], 'yes', 'no')}\n"
            f"Always require user verification:\t{shown(d['always_uv'], 'yes', 'no')}\n"
            f"Enterprise attestation:\t{shown(d['enterprise_attestation'], 'enabled', 'disabled')}\n"
            f"Discoverable credentials left:\t{'unknown' if left is None else left}\n"
            f"Authenticator configuration:\t{shown(d['config_supported'], 'supported', 'not supported')}\n")


# --- the keys the actions run on ------------------------------------------------------------


class Keys:
    """What a case puts in the readers and on the FIDO bus."""

    def __init__(self, insert, run, tmp_path, request):
        self.insert, self.run, self.tmp_path, self.request = insert, run, tmp_path, request
        self.env = {}

    def fido(self, plugged=True, **options):
        devices = self.request.getfixturevalue("fido_devices")
        if plugged:
            devices.add(**options)
        self.env = devices.env()

    def totp(self, **options):
        return self.insert(make_key(plugins=False, extra_applets=[totp.make(**options)]))

    def piv(self, *certificates, identity=True):
        """A key whose PIV applet holds the CHUID and CCC (needed by --info) and the
        certificates (slot, subject, curve); returns the applet."""
        applet = self.insert(make_key()).find_applet(piv.PIV_AID)
        if identity:
            for action in ("--set-chuid", "--set-ccc"):
                assert self.run("piv", action, "-k", MGMT, "-r", READER0).status == 0
        for slot, name, curve in certificates:
            import_certificate(self.run, slot, self_signed(self.tmp_path, name, curve)[0])
        return applet


def several_certificates(keys):
    applet = keys.piv(("9A", "Alice", "P-256"), ("9D", "Bob", "P-384"), ("95", "Carol", "P-256"))
    # An emptied object: listed with the message instead of the certificate.
    applet.objects[piv.SLOT_OBJECTS[0x9C]] = bytes.fromhex("5300")


def several_keys(keys):
    """Keys in three slots: 9A with its own certificate, 9C with another key's, 82 without."""
    applet = keys.piv(("9A", "Alice", "P-256"), ("9C", "Bob", "P-384"), identity=False)
    alice = serialization.load_pem_private_key((keys.tmp_path / "Alice.key").read_bytes(), None)
    applet.keys[0x9A] = piv.SlotKey(alice, piv.PIN_POLICY_ONCE, piv.TOUCH_POLICY_ALWAYS, piv_keys.ORIGIN_GENERATED)
    applet.keys[0x9C] = piv.SlotKey(ec.generate_private_key(ec.SECP384R1()))
    applet.keys[0x82] = piv.SlotKey(rsa.generate_private_key(65537, 2048), piv.PIN_POLICY_ALWAYS, piv.TOUCH_POLICY_CACHED)


def two_keys(keys):
    keys.insert(make_key(serial=4711), reader=0)
    keys.insert(make_key(key_info=False), reader=1)


def key_and_fido(keys):
    keys.insert(make_key(), reader=0)
    keys.insert(make_key(serial=None), reader=1)
    keys.fido()


class Case(NamedTuple):
    setup: Callable
    args: tuple
    schema: str
    text: Callable  # document -> text, or (text, document) -> None for a custom comparison
    fresh: bool = False  # the action changes the key's state: the JSON run gets a fresh key


R0 = ("-r", READER0)
CASES = {
    "info": Case(lambda k: k.insert(make_key(serial=1234567)), ("info", *R0), "info", info_text),
    "info-no-serial": Case(lambda k: k.insert(make_key(key_info=False)), ("info", *R0), "info", info_text),
    "list-readers": Case(two_keys, ("list", "-r"), "list", list_text),
    "list-serials": Case(two_keys, ("list", "--serials"), "list", list_text),
    "list-both": Case(key_and_fido, ("list",), "list", list_text),
    "list-fido": Case(lambda k: k.fido(), ("list", "-f"), "list", list_text),
    "fido-info": Case(lambda k: k.fido(versions=("FIDO_2_0", "FIDO_2_1", "U2F_V2")), ("fido", "--info"),
                      "fido-info", fido_info_text),
    "fido-pin-retries": Case(lambda k: k.fido(pin=FIDO_PIN, retries=5), ("fido", "--pin-retries"),
                             "fido-pin-retries", lambda d: f"PIN retries:\t{d['pin_retries']}\n"),
    "fido-no-credentials": Case(lambda k: k.fido(pin=FIDO_PIN), ("fido", "--list-credentials", "-p", FIDO_PIN),
                                "fido-credentials", credentials_text),
    "fido-several-credentials": Case(lambda k: k.fido(pin=FIDO_PIN, credentials=PLANTED),
                                     ("fido", "--list-credentials", "-p", FIDO_PIN), "fido-credentials",
                                     credentials_text),
    "fido-settings": Case(lambda k: k.fido(pin=FIDO_PIN, enterprise_attestation=False), ("fido", "--settings"),
                          "fido-settings", fido_settings_text),
    "fido-settings-without-config": Case(
        lambda k: k.fido(versions=("U2F_V2", "FIDO_2_0")), ("fido", "--settings"),
        "fido-settings", fido_settings_text),
    "totp-info": Case(lambda k: k.totp(), ("totp", "--info", *R0), "totp-info",
                      lambda d: f"Version:\t{d['version']}\nMax slots:\t{d['slots']}\n"),
    "totp-pin-info": Case(lambda k: k.totp(pin="1234", max_tries=5, tries_left=2), ("totp", "--pin-info", *R0),
                          "totp-pin-info", totp_pin_text),
    "totp-no-slots": Case(lambda k: k.totp(), ("totp", "--list-slots", *R0), "totp-slots", totp_slots_text),
    "totp-several-slots": Case(
        lambda k: k.totp(pin="1234", slots={
            0: {"key": TOTP_KEY, "account": "mail", "issuer": "Mail Co"},
            2: {"key": TOTP_KEY, "account": "bank", "issuer": "Bank", "pin_protected": True},
            7: {"key": TOTP_KEY, "account": "chat"}}),
        ("totp", "--list-slots", *R0), "totp-slots", totp_slots_text),
    "totp-code": Case(lambda k: k.totp(slots={3: {"key": TOTP_KEY, "account": "mail", "period": 3600}}),
                      ("totp", "--gen-totp", "--slot-index", "3", *R0), "totp-code", same_totp_code),
    "totp-codes": Case(lambda k: k.totp(pin="1234", slots={
                           1: {"key": TOTP_KEY, "account": "mail", "issuer": "Mail Co", "period": 3600},
                           4: {"key": TOTP_KEY, "account": "bank", "pin_protected": True}}),
                       ("totp", "--list-codes", *R0), "totp-codes", same_listed_codes),
    "totp-no-codes": Case(lambda k: k.totp(), ("totp", "--list-codes", *R0), "totp-codes",
                          lambda d: "No TOTP slots are configured\n"),
    "hotp-info": Case(lambda k: k.insert(make_key()), ("hotp", "--info", *R0), "hotp-info",
                      lambda d: f"Version:\t\t{d['version']}\nSerial Number:\t\t{d['serial']}\n"),
    "hotp-code": Case(lambda k: k.insert(make_key()), ("hotp", "--gen-hotp", *R0), "hotp-code",
                      lambda d: f"HOTP code: {d['code']}\n", fresh=True),
    "piv-info": Case(lambda k: k.piv(), ("piv", "--info", *R0), "piv-info", piv_info_text),
    "piv-no-certificates": Case(lambda k: k.piv(identity=False), ("piv", "--list-certificates", *R0),
                                "piv-certificates", certificates_text),
    "piv-several-certificates": Case(several_certificates, ("piv", "-l", *R0), "piv-certificates", certificates_text),
    "piv-read-certificate": Case(lambda k: k.piv(("9C", "Dave", "P-256"), identity=False),
                                 ("piv", "--read-certificate", "9c", *R0), "piv-certificate",
                                 lambda d: d["pem"] + "\n"),
    "piv-no-keys": Case(lambda k: k.piv(identity=False), ("piv", "--list-keys", *R0), "piv-keys", keys_text),
    "piv-several-keys": Case(several_keys, ("piv", "--list-keys", *R0), "piv-keys", keys_text),
}


@pytest.fixture
def keys(insert, run, tmp_path, request):
    return Keys(insert, run, tmp_path, request)


@pytest.mark.parametrize("case", CASES.values(), ids=CASES.keys())
def test_each_document_validates_and_carries_the_values_of_the_text(keys, run, case):
    case.setup(keys)
    text = run(*case.args, env=keys.env)
    assert (text.status, text.stderr) == (0, ""), text.stderr
    if case.fresh:
        case.setup(keys)
    parsed = document(run(*case.args, "--json", env=keys.env), case.schema)
    if case.text in (same_totp_code, same_listed_codes):
        case.text(text.stdout, parsed)
    else:
        assert text.stdout == case.text(parsed)



# --- failures -------------------------------------------------------------------------------


def protected_slot(keys):
    keys.totp(pin="1234", slots={1: {"key": TOTP_KEY, "account": "bank", "pin_protected": True}})


FAILURES = {
    # After three of the four values; the text keeps the three lines.
    "info-serial-too-long": (lambda k: k.insert(make_key(serial=bytes(9))), ("info", *R0)),
    # The empty readers' PC/SC lines go to standard error.
    "list-no-key": (lambda k: k.insert(make_plain_card()), ("list",)),
    "totp-code-without-pin": (protected_slot, ("totp", "--gen-totp", "--slot-index", "1", *R0)),
    "totp-codes-wrong-pin": (protected_slot, ("totp", "--list-codes", "-p", "9999", *R0)),
    "piv-info-without-chuid": (lambda k: k.piv(identity=False), ("piv", "--info", *R0)),
    "piv-read-empty-slot": (lambda k: k.piv(identity=False), ("piv", "--read-certificate", "9a", *R0)),
    "fido-no-device": (lambda k: k.fido(plugged=False), ("fido", "--info")),
    "no-action": (lambda k: k.insert(make_key()), ("hotp", *R0)),
}


@pytest.mark.parametrize("setup, args", FAILURES.values(), ids=FAILURES.keys())
def test_a_failing_action_prints_nothing_and_keeps_its_code_and_messages(keys, run, setup, args):
    setup(keys)
    text = run(*args, env=keys.env)
    assert text.status != 0
    pcsc_lines = "".join(PCSC_LINE.findall(text.stdout))
    setup(keys)  # the same state again (a wrong PIN has counted down)
    result = run(*args, "--json", env=keys.env)
    assert (result.status, result.stdout, result.stderr) == (text.status, "", pcsc_lines + text.stderr)


def test_a_reader_that_fails_to_connect_leaves_standard_output_parseable(keys, hold_reader, run):
    keys.insert(make_plain_card(), reader=0)
    keys.insert(make_key(serial=99), reader=1)
    hold_reader(READER0)

    result = run("info", "--json")

    assert PCSC_LINE.fullmatch(result.stderr) and result.stderr.startswith("Failed SCardConnect: ")
    assert document(result, "info")["serial"] == 99


def test_device_texts_with_control_bytes_and_invalid_utf8_give_valid_json(insert, run):
    hostile = b"Key\x1b[2J\x01\n\x7f\xff\xc3("
    readable = hostile.decode("utf-8", "replace")
    key = insert(make_key(name=hostile, plugins=False, extra_applets=[
        totp.make(slots={0: {"key": TOTP_KEY, "account": hostile, "issuer": b"\xfe\x00x"}})]))
    key.card_manager.version = b"1\x1b\xff"

    info = document(run("info", "--json", *R0), "info")
    assert (info["name"], info["version"]) == (readable, "v1\x1b\ufffd")
    slot = document(run("totp", "--list-slots", "--json", *R0), "totp-slots")["slots"][0]
    assert (slot["account"], slot["issuer"]) == (readable, "\ufffd\x00x")


# --- refused actions and the help -----------------------------------------------------------


def refused_cases(tmp_path):
    """Every action that changes the key or writes a file, with what it needs."""
    _, der = self_signed(tmp_path, "Refused")
    private_key = tmp_path / "Refused.key"
    pin, puk, out = ("-p", "123456"), ("--puk", "12345678"), ("--output", tmp_path / "out.pem")
    return {
        "fido": [("--set-pin", "123456"), ("--change-pin", "123456", "-p", FIDO_PIN), ("--reset",),
                 ("--delete-credential", "C1C1", "-p", FIDO_PIN), ("--set-min-pin-length", "8", "-p", FIDO_PIN),
                 ("--force-pin-change", "-p", FIDO_PIN), ("--toggle-always-uv", "-p", FIDO_PIN)],
        "totp": [("--reset",), ("--reset-pin",), ("--set-pin", "1234"), ("--change-pin", "5678", "-p", "1234"),
                 ("--conf-slot", "--account", "a", "--key", "GEZDGNBVGY3TQOJQ"), ("--clear-slot", "--slot-index", "0")],
        "hotp": [("--change-pin", "654321", "-p", "123456"),
                 ("--configure", "-p", "123456", "--key", "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ", "--counter", "1"),
                 ("--reset", "-p", "123456")],
        "piv": [("--reset",), ("--change-pin", "654321", *pin), ("--unblock-pin", "654321", *puk),
                ("--change-puk", "87654321", *puk), ("--set-management-key", MGMT, "-k", MGMT),
                ("--configure-retries", "-k", MGMT, *pin), ("--generate-key-pair", "9a", "-k", MGMT),
                ("--request-certificate", "9a", *pin, "--input", private_key),
                ("--generate-certificate", "9a", *pin, "--input", private_key),
                ("--import-key", "9a", "-k", MGMT, "--input", private_key),
                ("--import-certificate", "9a", "-k", MGMT, "--input", der),
                ("--delete-certificate", "9a", "-k", MGMT), ("--set-ccc", "-k", MGMT), ("--set-chuid", "-k", MGMT),
                ("--read-certificate", "9a", *out)],
    }


def test_actions_that_change_the_key_refuse_json_before_reaching_it(key, run, tmp_path):
    for command, actions in refused_cases(tmp_path).items():
        for args in actions:
            named = f"{args[0]} with --output" if "--output" in args else args[0]
            result = run(command, *args, "--json", *(R0 if command != "fido" else ()))
            expected = (108, "", f"--json excludes {named}\n" + HINT)
            assert (result.status, result.stdout, result.stderr) == expected, (command, args)
    assert key.commands() == []
    assert not (tmp_path / "out.pem").exists()


@pytest.mark.parametrize("command", ["info", "list", "fido", "totp", "hotp", "piv"])
def test_every_subcommand_offers_json_in_its_help(run, command):
    result = run(command, "--help")
    assert result.status == 0
    assert re.search(r"^  --json +Print the result as one JSON object on standard output$", result.stdout, re.M)
