"""Reader and account names with control characters or 4 KB of text: refused, or passed on
without reaching the terminal raw and without naming another reader. Texts a device hands out
reach the terminal escaped."""

import os

import pytest
from applets import piv, totp
from virtualkey import READER0, make_key

KEY = "JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP"
ESCAPE = "\x1b[2J"
LONG = "x" * 4096


def no_control_characters(text):
    return not any(ord(c) < 0x20 and c not in "\t\n" or ord(c) == 0x7F for c in text)


@pytest.mark.parametrize(
    "reader",
    # A long name fails only after the connect retry: one case of it is enough.
    [READER0 + LONG, READER0 + ESCAPE, READER0[:4] + "\n" + READER0[5:]],
    ids=["long-after-real-name", "escape", "newline"],
)
def test_hostile_reader_names_reach_no_reader(key, run, reader):
    result = run("info", "-r", reader)
    assert result.status != 0
    assert "Name:" not in result.stdout
    if reader != READER0 + LONG:
        assert "The reader name must not contain control characters" in result.stderr
    assert no_control_characters(result.stdout + result.stderr)
    assert not key.log


@pytest.mark.parametrize(
    "account",
    ["mail" + ESCAPE, "mail\nSLOT #9", "mail\x7f", LONG, "mail\u009b2J", "moc.\u202elia"],
    ids=["escape", "newline", "delete", "long", "c1-csi", "right-to-left-override"],
)
def test_hostile_account_names_are_refused(key, run, account):
    result = run("totp", "--conf-slot", "--account", account, "--key", KEY, "-r", READER0)
    assert result.status != 0 and result.stderr
    assert not key.find_applet(totp.TOTP_AID).slots


def test_control_characters_the_card_holds_are_not_printed_raw(insert, run):
    slots = {0: {"key": bytes(20), "account": "mail" + ESCAPE + "\nSLOT #7", "issuer": "a\x07b"}}
    insert(make_key(plugins=False, extra_applets=[totp.make(slots=slots)]))
    result = run("totp", "--list-slots", "-r", READER0)
    assert result.status == 0, result.stderr
    assert no_control_characters(result.stdout)
    assert "SLOT #7" not in result.stdout.split("\n")


# Texts a device may hand out, each with plain UTF-8 beside the hostile part, and the form in
# which they must reach the terminal: every byte of a control character, a bidirectional
# override or isolate, or of no valid UTF-8 sequence as \xHH, the plain UTF-8 unchanged.
DEVICE_TEXTS = {
    "c0-escape-sequence": ("日本\x1b[2J".encode(), "日本\\x1B[2J"),
    "c1-csi-raw": (b"Jos\xc3\xa9\x9b31m", "José\\x9B31m"),
    "c1-csi-utf8": ("José\u009b31m".encode(), "José\\xC2\\x9B31m"),
    "c1-next-line-utf8": ("José\u0085SLOT #9".encode(), "José\\xC2\\x85SLOT #9"),
    "right-to-left-override": ("é\u202egnp.exe".encode(), "é\\xE2\\x80\\xAEgnp.exe"),
    "right-to-left-isolate": ("日本\u2067x\u2069".encode(), "日本\\xE2\\x81\\xA7x\\xE2\\x81\\xA9"),
    "invalid-utf8": (b"\xc3(\xe6\x97\xa5\xe6\x97", "\\xC3(日\\xE6\\x97"),
}


def terminal_safe(text):
    """No control character but tab and line feed, no bidirectional override or isolate, no
    byte outside UTF-8 (decoded as a surrogate escape)."""
    return not any(
        (ord(c) < 0x20 and c not in "\t\n") or 0x7F <= ord(c) <= 0x9F or 0x202A <= ord(c) <= 0x202E
        or 0x2066 <= ord(c) <= 0x2069 or 0xDC80 <= ord(c) <= 0xDCFF for c in text)


def plant_card_name(text, insert, fido_devices):
    insert(make_key(name=text))
    return ("info", "-r", READER0), "Name:\t\t{}"


def plant_piv_label(text, insert, fido_devices):
    applet = insert(make_key()).find_applet(piv.PIV_AID)
    applet.label = text
    applet.objects[piv.CHUID] = applet.objects[piv.CCC] = b"\x53\x00"
    return ("piv", "--info", "-r", READER0), "Version:\t\t\t{}"


def plant_fido_product(text, insert, fido_devices):
    fido_devices.add(product=os.fsdecode(text))
    return ("fido", "--info"), "Product name:\t\t{}"


def plant_ctap_version(text, insert, fido_devices):
    fido_devices.add(versions=("FIDO_2_0", os.fsdecode(text)))
    return ("fido", "--info"), "Supported protocols:\tCTAP 2.0, {}"


def plant_relying_party_name(text, insert, fido_devices):
    credential = ("evil.test", os.fsdecode(text), b"\x01", "mallory", None, b"\xee" * 16)
    fido_devices.add(pin="123456", credentials=[credential])
    return ("fido", "--list-credentials", "-p", "123456"), "Relying party: evil.test ({})"


def plant_totp_account(text, insert, fido_devices):
    insert(make_key(plugins=False, extra_applets=[totp.make(slots={0: {"key": bytes(20), "account": text}})]))
    return ("totp", "--list-slots", "-r", READER0), "\tACCOUNT:\t{}"


# C0 controls in relying party and account names have been escaped for long. libfido2 refuses
# a CBOR text string that is not UTF-8, so raw bytes cannot reach it.
C0_ESCAPED_BEFORE = (plant_relying_party_name, plant_totp_account)
CBOR_TEXT = (plant_ctap_version, plant_relying_party_name)
NOT_UTF8 = ("c1-csi-raw", "invalid-utf8")
PLANTS = (plant_card_name, plant_piv_label, plant_fido_product, plant_ctap_version, plant_relying_party_name,
          plant_totp_account)


@pytest.mark.parametrize(
    "plant, text, shown",
    [pytest.param(plant, *DEVICE_TEXTS[name], id=f"{plant.__name__[6:]}-{name}")
     for plant in PLANTS for name in DEVICE_TEXTS
     if not (plant in C0_ESCAPED_BEFORE and name == "c0-escape-sequence")
     and not (plant in CBOR_TEXT and name in NOT_UTF8)],
)
def test_device_texts_reach_the_terminal_escaped(insert, fido_devices, run, plant, text, shown):
    args, line = plant(text, insert, fido_devices)
    result = run(*args, env=fido_devices.env())
    assert result.status == 0, result.stderr
    assert line.format(shown) in result.stdout.split("\n")
    assert terminal_safe(result.stdout)
