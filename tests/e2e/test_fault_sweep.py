"""Fault sweep: every card-talking action of every command, with a fault planted at each
APDU of its exchange in turn. The exchange is learnt from a clean run's APDU log; each fault
must end the run with a non-zero exit and a message, no success line and the card's stored
data either as before or as after the clean run. An action that recovers from a fault must
give exactly the clean run's result.

A new action is one line in ACTIONS: its arguments, the card it starts from and the entry
points it calls. Together the lines call every card-talking entry point of the device
library, as the card answer fuzzer's table runs each; a check below holds both to that."""

import base64
import copy
import datetime
import re
import shutil
import subprocess
import tempfile
import time
from dataclasses import dataclass, field
from pathlib import Path

import pytest
from applets import ber_tlv, hotp, key_info, piv, piv_keys, totp
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID
from fido.credentials import Credential
from fido.device import VANISH
from virtualkey import PULL_CARD, READER0, make_key

PIN = "123456"
KEY = base64.b32encode(bytes(range(0x40, 0x54))).decode()


def otp_key(totp_pin=PIN):
    """The default key, its TOTP applet with a PIN, a plain slot 0 and a protected slot 1."""
    slots = {
        0: {"key": bytes(20), "account": "mail"},
        1: {"key": bytes(range(20)), "account": "bank", "issuer": "Bank", "pin_protected": True},
    }
    return make_key(plugins=False, extra_applets=[hotp.make(), totp.make(pin=totp_pin, slots=slots)])


# --- PIV: keys, a certificate and the files the actions read ---------------------------------

EC_KEY = ec.derive_private_key(0x5EED_C0DE_1234_5678_9ABC_DEF0, ec.SECP256R1())
# Fixed keys, so that the recorded exchanges match the public keys the card answer fuzzer holds.
RSA_KEY = serialization.load_pem_private_key(b"""\
-----BEGIN PRIVATE KEY-----
MIICdQIBADANBgkqhkiG9w0BAQEFAASCAl8wggJbAgEAAoGBALzXjJ4rdaSqHK2b
7s8VE06AHDO4KiyiA8vzfWgHrqGXHglScLDtKQRdRgFg9o2kNEjUJNkxB6Duwv9q
9eEesJ70B/RkFGe69ehO0GWfZ5yuU+S9EGtsmB7s93IeyDnWSGbsPzv7pACE5Wxr
1qQrpjHlPwTjZSEBeDX+FbZ6qJoHAgMBAAECgYAqR5Q7IX3QZSnQkNXx1UUiUTp/
Nd9zaL6y3gwYy4eEtEHMUoHaiu6hBIUU7/Gjmrz+BUlOu1R66poL95WfVnCyc0ZE
a10Hrl2yesQWvXvDVFA4BtXlUFAfJIRa28PUJI2hq7gtx38X5EsZQxEmzJVIAQFM
ZGUjq61AiHneIfTWAQJBAOpr241FMPGVtBEorRBK3yne16JqYgrKywV0gpBS53Du
nk2Vw4rZ5gKOuZ176c69+og08OuR5PJ0zmC+PCzCqQECQQDOOZ0uXj5r59KHjQAv
vPWgK8SO+BrTTgJLJIX//c+6g3XuqL8W1bvjIoWvaeRK723Yb9JxQ7bfEfyd6RRz
ovsHAkBQtM+CxJaEJfk3ixyCJnTMcockyKF2e7kH6MPmslQyIkToCy6mSDyTFtY6
rOWjIu71I9zqDXGYM7S1w+jttBsBAkBPL8ZQQLX9XzXzAMx6iDdU+pluQIykaMbu
raaapo42UzZcnwVJMmcED4R/18xmjcuDGWUYQuUcgN6ckBxfTszPAkBxBZr8Q4he
SxbSH4urwOYmbpC+B63hA+/q2KvyTzbCsftrtNNb0o694IUlN3yCjO5h46XpCT2t
TylZ/y3eW3Xk
-----END PRIVATE KEY-----
""", None)
MGMT = piv.DEFAULT_MANAGEMENT_KEY.hex()
FILES = Path(tempfile.mkdtemp(prefix="quenlix-sweep-"))


def self_signed(key, name):
    subject = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, name)])
    start = datetime.datetime(2025, 1, 1, tzinfo=datetime.timezone.utc)
    builder = x509.CertificateBuilder(subject, subject, key.public_key(), 1, start, start + datetime.timedelta(days=3650))
    return builder.sign(key, hashes.SHA256())


CERTIFICATE = self_signed(EC_KEY, "Sweep")


def write_file(name, data):
    path = FILES / name
    path.write_bytes(data)
    return str(path)


PEM = serialization.Encoding.PEM
CERTIFICATE_FILE = write_file("certificate.pem", CERTIFICATE.public_bytes(PEM))
KEY_FILE = write_file("key.pem", EC_KEY.private_bytes(PEM, serialization.PrivateFormat.PKCS8, serialization.NoEncryption()))
EC_PUBLIC_FILE = write_file("ec-public.pem", EC_KEY.public_key().public_bytes(PEM, serialization.PublicFormat.SubjectPublicKeyInfo))
RSA_PUBLIC_FILE = write_file("rsa-public.pem", RSA_KEY.public_key().public_bytes(PEM, serialization.PublicFormat.SubjectPublicKeyInfo))
CERTIFICATE_OBJECT = ber_tlv.encode(0x53, ber_tlv.encode(0x70, CERTIFICATE.public_bytes(serialization.Encoding.DER)) + bytes.fromhex("710100FE00"))


def key_history(on_card):
    return ber_tlv.encode(0x53, bytes([0xC1, 1, on_card, 0xC2, 1, 0, 0xFE, 0]))


def piv_key(**options):
    """A key whose only plug-in applet is PIV, built with piv.make(**options). Its answers come
    in parts of 240 bytes at most, so that each fits a card answer fuzz seed."""
    return lambda: make_key(plugins=False, extra_applets=[piv.make(**options)], chunk_size=240)


AES128_KEY = bytes(range(16))
AES256_KEY = bytes(range(32))
IDENTITY = {piv.CHUID: bytes.fromhex("5303300100"), piv.CCC: bytes.fromhex("5303F00100")}
CERTIFIED = {piv.SLOT_OBJECTS[0x9A]: CERTIFICATE_OBJECT, piv.SLOT_OBJECTS[0x82]: CERTIFICATE_OBJECT}


def checked_key():
    applet = piv.make(pin="654321", puk="87654321", management_key=bytes(24), slot_keys={0x9A: EC_KEY}, objects={piv.SLOT_OBJECTS[0x9A]: CERTIFICATE_OBJECT})
    return make_key(plugins=False, extra_applets=[applet, totp.make(pin=PIN)], chunk_size=240)


@dataclass
class Action:
    args: tuple
    card: object = otp_key
    reader_option: bool = True
    # Steps of the action that the card may keep one by one (no card command undoes them):
    # each stored item is then either as before or as after the clean run.
    stepwise: bool = False
    # The card-talking entry points the action calls, named as the card answer fuzzer names its
    # operations (an entry point, with "/" and a variant where the fuzzer runs one in two
    # ways). The first is the operation the fuzzer starts with for the recorded exchange.
    entries: tuple = ()
    # What a recovered run must have printed as the clean run did: its whole standard output,
    # or for what the card signs anew each time, what the signed object says.
    result_of: object = lambda stdout: stdout


ACTIONS = {
    "info": Action(("info",), entries=("key_getName", "key_getVersion", "key_getDate", "key_getSerialNumber")),
    "list": Action(("list", "-r"), reader_option=False, entries=("key_listReaders",)),
    "list-serials": Action(("list", "--serials"), reader_option=False, entries=("key_listReaders", "key_getSerialNumber")),
    "info-serial": Action(("info", "--serial", str(key_info.DEFAULT_SERIAL)), entries=("key_getSerialNumber", "key_getName")),
    "hotp-info": Action(("hotp", "--info"), entries=("hotp_getVersion", "hotp_getSerialNumber")),
    "hotp-gen": Action(("hotp", "--gen-hotp"), entries=("hotp_generateCode",)),
    "hotp-configure": Action(("hotp", "--configure", "-p", PIN, "--key", KEY, "--counter", "5", "--otp-length", "8"), stepwise=True, entries=("hotp_configure",)),
    "hotp-reset": Action(("hotp", "--reset", "-p", PIN, "--otp-length", "8"), entries=("hotp_restoreFactory",)),
    "hotp-change-pin": Action(("hotp", "-p", PIN, "--change-pin", "654321"), entries=("hotp_changePin",)),
    "totp-info": Action(("totp", "--info"), entries=("totp_getVersion", "totp_getMaxSlots")),
    "totp-pin-info": Action(("totp", "--pin-info"), entries=("totp_getPinInfo",)),
    "totp-list-slots": Action(("totp", "--list-slots"), entries=("totp_listSlots", "totp_getMaxSlots", "totp_getSlotInfo")),
    "totp-reset": Action(("totp", "--reset"), entries=("totp_reset",)),
    "totp-reset-pin": Action(("totp", "--reset-pin"), entries=("totp_resetPin",)),
    "totp-set-pin": Action(("totp", "--set-pin", PIN), card=lambda: otp_key(totp_pin=None), entries=("totp_setPin",)),
    "totp-change-pin": Action(("totp", "-p", PIN, "--change-pin", "654321"), entries=("totp_setPin",)),
    "totp-conf-slot": Action(("totp", "--conf-slot", "--account", "shop", "--key", KEY, "--pin-protected"), entries=("totp_configureSlot",)),
    "totp-conf-slot-uri": Action(("totp", "--conf-slot", "--uri", f"otpauth://totp/Shop:shop?secret={KEY}&digits=8", "--pin-protected"), entries=("totp_configureSlot",)),
    "totp-clear-slot": Action(("totp", "--clear-slot", "--slot-index", "0"), entries=("totp_clearSlot",)),
    "totp-gen": Action(("totp", "--gen-totp", "--slot-index", "0"), entries=("totp_generateCode",)),
    "totp-gen-protected": Action(("totp", "--gen-totp", "--slot-index", "1", "-p", PIN), entries=("totp_generateCode",)),
    "totp-list-codes": Action(("totp", "--list-codes"), entries=("totp_listCodes",)),
    "totp-list-codes-pin": Action(("totp", "--list-codes", "-p", PIN), entries=("totp_listCodes",)),
    "piv-info": Action(("piv", "--info"), piv_key(objects=IDENTITY), entries=("piv_getVersion", "piv_getSerialNumber", "piv_getChuid", "piv_getCcc", "piv_getPinRetries", "piv_getPukRetries")),
    "piv-reset": Action(("piv", "--reset"), piv_key(pin="654321", pin_tries_left=0, puk_tries_left=0, objects={**IDENTITY, **CERTIFIED}, slot_keys={0x9A: EC_KEY}, management_key=bytes(24)), entries=("piv_reset",)),
    "piv-change-pin": Action(("piv", "-p", PIN, "--change-pin", "65432100"), piv_key(), entries=("piv_changePin", "piv_getPinRetries")),
    "piv-change-puk": Action(("piv", "--puk", "12345678", "--change-puk", "87654321"), piv_key(), entries=("piv_changePuk", "piv_getPukRetries")),
    "piv-unblock-pin": Action(("piv", "--puk", "12345678", "--unblock-pin", "65432100"), piv_key(pin_tries_left=0), entries=("piv_unblockPin", "piv_getPukRetries")),
    "piv-set-management-key": Action(("piv", "-k", MGMT, "--set-management-key", bytes(range(1, 25)).hex()), piv_key(), entries=("piv_setManagementKey",)),
    "piv-configure-retries": Action(("piv", "-k", MGMT, "-p", "654321", "--configure-retries", "--pin-retries", "5", "--puk-retries", "6"), piv_key(pin="654321", puk="87654321"), entries=("piv_configureRetries",)),
    "piv-list-certificates": Action(("piv", "--list-certificates"), piv_key(objects=CERTIFIED), entries=("piv_listCertificates", "piv_readCertificate")),
    "piv-generate-key-pair": Action(("piv", "-k", MGMT, "--generate-key-pair", "9A", "--algorithm", "ECCP256"), piv_key(), entries=("piv_generateKeyPairWithPolicies",)),
    "piv-request-certificate-ec": Action(("piv", "-p", PIN, "--request-certificate", "9A", "--input", EC_PUBLIC_FILE, "--common-name", "Sweep", "--country", "DE"), piv_key(slot_keys={0x9A: EC_KEY}), entries=("piv_createCertificateRequestWithNames/ec",)),
    "piv-request-certificate-rsa": Action(("piv", "-p", PIN, "--request-certificate", "9C", "--input", RSA_PUBLIC_FILE, "--organization-name", "Sweep"), piv_key(slot_keys={0x9C: RSA_KEY}), entries=("piv_createCertificateRequestWithNames/rsa",)),
    "piv-request-certificate-names": Action(("piv", "-p", PIN, "--request-certificate", "9A", "--input", EC_PUBLIC_FILE, "--subject-alt-name", "DNS:sweep.example", "--subject-alt-name", "IP:10.0.0.1"), piv_key(slot_keys={0x9A: EC_KEY}), entries=("piv_createCertificateRequestWithNames/ec",)),
    "piv-generate-certificate-ec": Action(("piv", "-p", PIN, "--generate-certificate", "9A", "--input", EC_PUBLIC_FILE, "--common-name", "Sweep", "--subject-alt-name", "DNS:sweep.example"), piv_key(slot_keys={0x9A: EC_KEY}), entries=("piv_createSelfSignedCertificate/ec",)),
    "piv-generate-certificate-rsa": Action(("piv", "-p", PIN, "--generate-certificate", "9C", "--input", RSA_PUBLIC_FILE, "--valid-days", "30"), piv_key(slot_keys={0x9C: RSA_KEY}), entries=("piv_createSelfSignedCertificate/rsa",)),
    "piv-generate-key-pair-policies": Action(("piv", "-k", MGMT, "--generate-key-pair", "9C", "--algorithm", "ECCP256", "--pin-policy", "always", "--touch-policy", "cached"), piv_key(), entries=("piv_generateKeyPairWithPolicies",)),
    "piv-import-key": Action(("piv", "-k", MGMT, "--import-key", "9D", "--input", KEY_FILE), piv_key(), entries=("piv_importPrivateKeyWithPolicies",)),
    "piv-import-key-policies": Action(("piv", "-k", MGMT, "--import-key", "9D", "--input", KEY_FILE, "--pin-policy", "never"), piv_key(), entries=("piv_importPrivateKeyWithPolicies",)),
    # The certificate and then the Key History: two objects, two writes.
    "piv-import-certificate": Action(("piv", "-k", MGMT, "--import-certificate", "83", "--input", CERTIFICATE_FILE), piv_key(objects={piv.KEY_HISTORY: key_history(1), **CERTIFIED}), stepwise=True, entries=("piv_importCertificate", "piv_updateKeyHistory")),
    "piv-read-certificate": Action(("piv", "--read-certificate", "9A"), piv_key(objects=CERTIFIED), entries=("piv_readCertificate",)),
    "piv-delete-certificate": Action(("piv", "-k", MGMT, "--delete-certificate", "82"), piv_key(objects={piv.KEY_HISTORY: key_history(1), **CERTIFIED}), stepwise=True, entries=("piv_deleteCertificate", "piv_updateKeyHistory")),
    "piv-set-ccc": Action(("piv", "-k", MGMT, "--set-ccc"), piv_key(), entries=("piv_setCcc", "piv_getCcc")),
    "piv-set-chuid": Action(("piv", "-k", MGMT, "--set-chuid"), piv_key(), entries=("piv_setChuid", "piv_getChuid")),
    # A matching certificate in 9A, another key's in 82.
    "piv-list-keys": Action(("piv", "--list-keys"), piv_key(objects=CERTIFIED, slot_keys={0x9A: EC_KEY, 0x82: RSA_KEY}), entries=("piv_listKeys",)),
    "piv-set-management-key-aes": Action(("piv", "-k", AES128_KEY.hex(), "--set-management-key", AES256_KEY.hex(), "--management-key-algorithm", "AES256"), piv_key(management_key=AES128_KEY, management_key_algorithm=piv_keys.AES128), entries=("piv_setManagementKeyWithAlgorithm",)),
    # The default key's 24 bytes as AES-192: Triple-DES refused, then the card's metadata.
    "piv-generate-key-pair-aes192": Action(("piv", "-k", MGMT, "--generate-key-pair", "9A", "--algorithm", "ECCP256"), piv_key(management_key_algorithm=piv_keys.AES192), entries=("piv_generateKeyPairWithPolicies/aes192",)),
    # A key with nothing to report, so that a fault cannot pass for a clean key: its own
    # certificate in 9A, changed credentials and a TOTP PIN.
    "check": Action(("check",), checked_key, entries=("piv_getPinRetries", "piv_getPukRetries", "piv_listKeys", "piv_listCertificates", "piv_readCertificate", "totp_getPinInfo")),
    "check-json": Action(("check", "--json"), checked_key, entries=("piv_getPinRetries", "piv_getPukRetries", "piv_listKeys", "piv_listCertificates", "piv_readCertificate", "totp_getPinInfo")),
    # With --json a failure leaves standard output empty, also where the text shows the values
    # read before the fault.
    "info-json": Action(("info", "--json"), entries=("key_getName", "key_getVersion", "key_getDate", "key_getSerialNumber")),
    "totp-list-slots-json": Action(("totp", "--list-slots", "--json"), entries=("totp_listSlots", "totp_getMaxSlots", "totp_getSlotInfo")),
    "piv-list-certificates-json": Action(("piv", "--list-certificates", "--json"), piv_key(objects=CERTIFIED), entries=("piv_listCertificates", "piv_readCertificate")),
}


def signed_content(stdout):
    """A request or certificate the card signed, less what differs from one signing to the next
    (signature, serial number, validity). The program prints only what verifies."""
    pem = stdout.encode()
    if b"CERTIFICATE REQUEST" in pem:
        signed = x509.load_pem_x509_csr(pem)
        names = (signed.subject,)
    else:
        signed = x509.load_pem_x509_certificate(pem)
        names = (signed.subject, signed.issuer)
    public = signed.public_key().public_bytes(serialization.Encoding.DER, serialization.PublicFormat.SubjectPublicKeyInfo)
    return names, public, list(signed.extensions)


# The card signs after asking the slot's touch policy; a card that refuses that question is
# signed with all the same, anew.
for name, action in ACTIONS.items():
    if name.startswith(("piv-request-certificate", "piv-generate-certificate")):
        action.result_of = signed_content

FAULTS = ("6F00", "no-status-word", "one-byte", "pull")


# The parts of the identity objects that the program fills with random bytes, masked so that
# any object the action writes compares equal to the clean run's.
RANDOM_PARTS = {piv.CCC: (b"\x53\x37\xf0\x19", slice(11, 29)), piv.CHUID: (b"\x53\x3b\x30\x19", slice(31, 47))}


def piv_object(identifier, content):
    prefix, random = RANDOM_PARTS.get(identifier, (None, None))
    if prefix is None or not content.startswith(prefix):
        return content
    masked = bytearray(content)
    masked[random] = bytes(random.stop - random.start)
    return bytes(masked)


def piv_stored(applet):
    """One item per credential, stored object and key, so that a stepwise action is judged
    item by item."""
    state = {"management key": (applet.management_key, applet.management_key_algorithm)}
    for name, credential in (("PIN", applet.pin), ("PUK", applet.puk)):
        state[name] = (credential.value, credential.max_tries, credential.tries_left)
    for identifier, content in applet.objects.items():
        state[identifier] = piv_object(identifier, content)
    for slot, held in applet.keys.items():
        state[slot] = (held.algorithm, held.origin, held.pin_policy, held.touch_policy, held.public_pem())
    return state


# What each applet keeps across power cycles, in comparable form; one line per applet.
STORED = {
    hotp.HOTP_AID: lambda applet: (applet.key, applet.counter, applet.otp_length, applet.pin.value, applet.pin.tries_left),
    totp.TOTP_AID: lambda applet: (copy.deepcopy(applet.slots), applet.pin.value, applet.pin.tries_left),
    piv.PIV_AID: piv_stored,
}


def stored(card):
    applets = {aid: card.find_applet(aid) for aid in STORED}
    return {aid: STORED[aid](applet) for aid, applet in applets.items() if applet is not None}


def unchanged_or_done(state, before, after, stepwise):
    if not stepwise:
        return state in (before, after)
    for aid, old in before.items():
        now, new = state[aid], after[aid]
        if isinstance(old, dict):
            items = [(now.get(name), old.get(name), new.get(name)) for name in {*now, *old, *new}]
        else:
            items = zip(now, old, new)
        if not all(item in (old_item, new_item) for item, old_item, new_item in items):
            return False
    return True


# The longest answer a seed holds: its length byte 0xFF stands for a pulled card.
SEED_ANSWER = 0xFE


def seed_answers(response):
    """A response as the seed's answers: a longer one than a seed answer holds goes in parts
    announced with 61xx, as a card gives them, for the program to fetch with GET RESPONSE."""
    data, status = response[:-2], response[-2:]
    part = SEED_ANSWER - 2
    answers = []
    while len(data) > part:
        data = data[part:]
        answers.append(response[: part] + bytes([0x61, min(len(data), 0xFF)]))
        response = data + status
    return answers + [data + status]


def record_seed(directory, name, action, card, operations):
    """The clean exchange as a card answer fuzz seed (layout in tests/fuzz/FuzzedCard.h),
    starting with the fuzzer's operation of the action's first entry point. A row whose
    exchange cannot be written as one fails."""
    assert action.entries and action.entries[0] in operations, f"{name}: no fuzzer operation starts its seed"
    readers = (READER0 + "\0\0").encode()
    assert len(readers) <= SEED_ANSWER and len(card.atr) <= SEED_ANSWER, f"{name}: reader name or ATR too long for a seed"
    seed = bytes([operations.index(action.entries[0]), len(readers)]) + readers
    seed += bytes([len(card.atr)]) + card.atr
    for _, response in card.log:
        assert len(response) >= 2, f"{name}: an answer without a status word"
        for answer in seed_answers(response):
            seed += bytes([len(answer)]) + answer
    (Path(directory) / name).write_bytes(seed)


def fault_answer(fault, response):
    """The planted answer, or None when the fault makes no sense for this response."""
    if fault == "6F00":
        return 0x6F00
    if fault == "no-status-word":
        return response[:-2] if len(response) > 2 else None
    if fault == "one-byte":
        return response[:1]
    return PULL_CARD


@dataclass
class Tally:
    runs: int = 0
    recovered: list = field(default_factory=list)
    seconds: float = 0.0


TALLY = Tally()


def run_action(run, action):
    args = action.args + (("-r", READER0) if action.reader_option else ())
    return run(*args)


def last_line(text):
    lines = text.strip("\n").split("\n")
    return lines[-1] if lines and lines[-1] else None


# Key generation on the virtual card gives the same key every time, so that a run that
# generated a key can be compared with the clean run.
GENERATED = {piv_keys.ECCP256: ec.derive_private_key(0x6E4E_0000_1111_2222_3333, ec.SECP256R1())}


@pytest.fixture(autouse=True)
def fixed_key_generation(monkeypatch):
    generate = piv_keys.generate
    monkeypatch.setattr(piv_keys, "generate", lambda algorithm: GENERATED.get(algorithm) or generate(algorithm))


def run_with_fault(insert, run, action, answer, position):
    """The action on a fresh card with the fault planted at the position. Right after a card was
    pulled, vpcd now and then drops a transaction before the card is reached (SCardTransmit
    fails ahead of the planted answer, which is then never hit); such a run is made once more."""
    for attempt in range(2):
        card = insert(action.card())
        planted = card.inject(lambda command: True, answer, skip=position)
        result = run_action(run, action)
        # list --serials and --json write the PC/SC lines to standard error.
        dropped = planted.hits == 0 and "Failed SCardTransmit" in result.stdout + result.stderr
        if not dropped or attempt == 1:
            return card, planted, result
    raise AssertionError("not reached")


@pytest.mark.parametrize("fault", FAULTS)
@pytest.mark.parametrize("name", ACTIONS)
def test_fault_at_every_apdu_ends_in_a_clean_failure(name, fault, insert, run, request):
    action = ACTIONS[name]
    started = time.monotonic()
    card = insert(action.card())
    before = stored(card)
    clean = run_action(run, action)
    assert clean.status == 0, clean.stderr
    after = stored(card)
    exchange = list(card.log)
    success = last_line(clean.stdout)
    seeds = request.config.getoption("--record-card-answers")
    if seeds and fault == FAULTS[0]:
        record_seed(seeds, name, action, card, request.getfixturevalue("card_operations"))

    for position, (_, response) in enumerate(exchange):
        answer = fault_answer(fault, response)
        if answer is None:
            continue
        card, planted, result = run_with_fault(insert, run, action, answer, position)
        TALLY.runs += 1
        context = f"{name}: {fault} at APDU {position}\n{card.log_text()}\n{result}"
        assert planted.hits == 1, context
        assert unchanged_or_done(stored(card), before, after, action.stepwise), context
        if result.status == 0:
            # Recovered: only the clean run's exact result will do.
            assert (action.result_of(result.stdout), stored(card)) == (action.result_of(clean.stdout), after), context
            TALLY.recovered.append((name, fault, position))
            continue
        assert result.stderr.strip(), context
        assert success is None or success not in result.stdout.split("\n"), context
        assert "--json" not in action.args or result.stdout == "", context
    TALLY.seconds += time.monotonic() - started


# --- the sweep and the card answer fuzzer cover every card-talking entry point --------------


@pytest.fixture(scope="session")
def card_operations(request, binary):
    """The card answer fuzzer's operations, in its table's order."""
    program = request.config.getoption("--card-operations") or binary.parent / "tests" / "fuzz" / "quenlix-card-operations"
    listed = subprocess.run([str(program)], capture_output=True, text=True, check=True, timeout=60)
    return listed.stdout.split()


@pytest.fixture(scope="session")
def device_library(request, binary):
    return Path(request.config.getoption("--device-library") or binary.parent / "src" / "device" / "libquenlix-device.a")


# The records the library hands out; an entry point that takes one first only reads or frees it.
HANDED_OUT = re.compile(r"(ReaderList|KeyInfo|CertificateInfo)( const)?\*(,|$)")


def card_entry_points(library):
    """The applet entry points (key_, hotp_, totp_, piv_) the device library defines, less those
    whose first parameter is a record it handed out: the others take a reader name, or search
    the readers, and so reach the card."""
    symbols = subprocess.run(["nm", "-C", "--defined-only", str(library)], capture_output=True, text=True, check=True, timeout=60)
    points = set()
    for line in symbols.stdout.splitlines():
        defined = re.fullmatch(r"\S+ T ((?:key|hotp|totp|piv)_\w+)\((.*)\)", line)
        if defined and not HANDED_OUT.match(defined.group(2)):
            points.add(defined.group(1))
    return points


# Older entry points kept for other callers of the library: each forwards to the one the
# command calls, so the sweep reaches it through that one and only the fuzzer calls it.
FORWARDERS = {
    "piv_generateKeyPair": "piv_generateKeyPairWithPolicies",
    "piv_importPrivateKey": "piv_importPrivateKeyWithPolicies",
    "piv_createCertificateRequest": "piv_createCertificateRequestWithNames",
}


def entry_point(name):
    return name.partition("/")[0]


def test_sweep_and_fuzzer_cover_every_card_entry_point(card_operations, device_library):
    library = card_entry_points(device_library)
    swept = {entry_point(entry) for action in ACTIONS.values() for entry in action.entries}
    assert set(FORWARDERS.values()) <= swept
    swept |= set(FORWARDERS)
    fuzzed = {entry_point(operation) for operation in card_operations}
    assert "piv_getVersion" in library and "piv_freeCertificate" not in library
    # Not swept, not fuzzed; then names that are no entry point of the library.
    assert (library - swept, library - fuzzed) == (set(), set())
    assert (swept - library, fuzzed - library) == (set(), set())
    # Each recorded exchange seeds an operation the fuzzer has.
    assert {action.entries[0] for action in ACTIONS.values()} <= set(card_operations)


def teardown_module():
    shutil.rmtree(FILES, ignore_errors=True)
    print(f"\nfault sweep: {TALLY.runs} runs in {TALLY.seconds:.1f} s; recovered: {TALLY.recovered}")


# --- FIDO: the simulated authenticator fails the n-th CBOR request of an action -------------

# Passkeys on the swept authenticator: a failed run may delete none but the one it was asked to.
PASSKEYS = [
    Credential("example.com", "Example", b"\xa1", "alice", "Alice", bytes.fromhex("c1" * 16)),
    Credential("example.com", "Example", b"\xb2", "bob", None, bytes.fromhex("c2" * 16)),
    Credential("login.test", None, b"\xc3", "carol", None, bytes.fromhex("c3" * 16)),
]

FIDO_ACTIONS = {
    "fido-info": (("fido", "--info"), PIN),
    "fido-set-pin": (("fido", "--set-pin", PIN), None),
    "fido-change-pin": (("fido", "-p", PIN, "--change-pin", "654321"), PIN),
    "fido-reset": (("fido", "--reset"), PIN),
    "fido-list": (("list", "-f"), PIN),
    "fido-list-credentials": (("fido", "--list-credentials", "-p", PIN), PIN),
    "fido-delete-credential": (("fido", "--delete-credential", PASSKEYS[1].credential_id.hex(), "-p", PIN), PIN),
    "fido-pin-retries": (("fido", "--pin-retries"), PIN),
    "fido-info-json": (("fido", "--info", "--json"), PIN),
    "fido-check": (("check",), PIN),
    "fido-settings": (("fido", "--settings"), PIN),
    "fido-set-min-pin-length": (("fido", "--set-min-pin-length", "8", "-p", PIN), PIN),
    "fido-force-pin-change": (("fido", "--force-pin-change", "-p", PIN), PIN),
    "fido-toggle-always-uv": (("fido", "--toggle-always-uv", "-p", PIN), PIN),
}

FIDO_FAULTS = ("vanish", "malformed-cbor", "ctap-status")


def fido_fault_answer(fault, answer):
    """The planted answer, or None when the fault makes no sense for this answer. The malformed
    one is the clean answer with its CBOR body cut in half; CTAP2_ERR_OTHER is a status no
    operation expects."""
    if fault == "vanish":
        return VANISH
    if fault == "malformed-cbor":
        return answer[: 1 + (len(answer) - 1) // 2] if len(answer) > 1 else None
    return bytes([0x7F])


def fido_stored(device):
    state = device.state()
    return (state.pin, state.retries, state.reset_count, [credential.credential_id for credential in state.credentials],
            (state.min_pin_length, state.force_pin_change, state.always_uv))


@pytest.mark.parametrize("fault", FIDO_FAULTS)
@pytest.mark.parametrize("name", FIDO_ACTIONS)
def test_fido_fault_at_every_request_ends_in_a_clean_failure(name, fault, fido_devices, no_key, run):
    args, pin = FIDO_ACTIONS[name]
    started = time.monotonic()
    device = fido_devices.add("/dev/hidraw-sweep", pin=pin, touch_delay=0, credentials=PASSKEYS)
    before = fido_stored(device)
    clean = run(*args, env=fido_devices.env())
    assert clean.status == 0, clean.stderr
    after = fido_stored(device)
    answers = list(device.simulated.cbor_answers)
    success = last_line(clean.stdout)

    for position, clean_answer in enumerate(answers):
        answer = fido_fault_answer(fault, clean_answer)
        if answer is None:
            continue
        device.unplug()
        device = fido_devices.add("/dev/hidraw-sweep", pin=pin, touch_delay=0, credentials=PASSKEYS)
        device.simulated.inject_cbor(answer, skip=position)
        result = run(*args, env=fido_devices.env())
        TALLY.runs += 1
        context = f"{name}: {fault} at CBOR request {position}\n{device.state()}\n{result}"
        assert fido_stored(device) in (before, after), context
        if result.status == 0:
            assert (result.stdout, fido_stored(device)) == (clean.stdout, after), context
            TALLY.recovered.append((name, fault, position))
            continue
        assert result.stderr.strip(), context
        assert success is None or success not in result.stdout.split("\n"), context
        assert "--json" not in args or result.stdout == "", context
    TALLY.seconds += time.monotonic() - started
