"""What the PIV slots hold (--list-keys), AES management keys and the touch prompt, against
the virtual key's PIV applet."""

import datetime
import itertools
import subprocess
import types

import pytest
from applets import piv, piv_keys
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, rsa
from cryptography.x509.oid import NameOID
from test_piv_command import AUTH_FAILED, MGMT, failed, run_piv, succeeded
from virtualkey import READER0, make_key

PEM = serialization.Encoding.PEM
NOT_REPORTED = "This key does not report the metadata of its keys"
PROMPT = "Touch your Quenlix Key to confirm the signature\n"
SELECT_PIV = bytes.fromhex("00A404000A") + piv.PIV_AID
EC_KEY = ec.derive_private_key(0x1234_5678_9ABC_DEF0, ec.SECP256R1())


def piv_card(insert, **options):
    """A key whose only plug-in applet is piv.make(**options); returns (card, applet)."""
    applet = piv.make(**options)
    return insert(make_key(plugins=False, extra_applets=[applet])), applet


def new_key(algorithm):
    if algorithm.startswith("RSA"):
        return rsa.generate_private_key(65537, int(algorithm[3:]))
    return ec.generate_private_key(ec.SECP256R1() if algorithm == "ECCP256" else ec.SECP384R1())


def write_pem(path, data):
    path.write_bytes(data)
    return str(path)


def certificate_pem(private_key, public_key):
    """A certificate for public_key, signed by private_key."""
    name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "Listed")])
    start = datetime.datetime(2025, 1, 1)
    builder = x509.CertificateBuilder(name, name, public_key, 1, start, start + datetime.timedelta(days=30))
    return builder.sign(private_key, hashes.SHA256()).public_bytes(PEM)


def commands(card):
    return [command for command, _ in card.log]


# ---------------------------------------------------------------- --list-keys

# Slot, how the key got there, algorithm, PIN policy, touch policy, and the slot's certificate:
# none, the key's own, or another key's.
KEYS = [
    ("9A", "generated", "ECCP256", "once", "never", "own"),
    ("9C", "imported", "RSA2048", "always", "always", "none"),
    ("9D", "generated", "RSA1024", "never", "cached", "other"),
    ("9E", "imported", "ECCP384", "once", "never", "own"),
    ("82", "generated", "ECCP384", "always", "always", "none"),
    ("95", "imported", "ECCP256", "never", "cached", "other"),
]
CERTIFICATE_LINES = {"none": "none", "own": "matches the key", "other": "does not match the key"}


def put_key(run, tmp_path, slot, origin, algorithm, pin_policy, touch_policy):
    policies = ("--pin-policy", pin_policy, "--touch-policy", touch_policy)
    if origin == "generated":
        result = run_piv(run, "-k", MGMT, "--generate-key-pair", slot, "--algorithm", algorithm, *policies)
        assert result.status == 0, result.stderr
        return
    private = new_key(algorithm)
    path = write_pem(tmp_path / f"{slot}.key", private.private_bytes(PEM, serialization.PrivateFormat.PKCS8, serialization.NoEncryption()))
    succeeded(run_piv(run, "-k", MGMT, "--import-key", slot, "--input", path, *policies), "Successfully imported private key\n")


def test_list_keys_shows_each_slots_key_in_one_session(key, piv_applet, run, tmp_path):
    other = new_key("ECCP256")
    expected = "Management key:\tTDES, default\n"
    for slot, origin, algorithm, pin_policy, touch_policy, certificate in KEYS:
        put_key(run, tmp_path, slot, origin, algorithm, pin_policy, touch_policy)
        held = piv_applet.keys[int(slot, 16)].private_key
        if certificate != "none":
            signer = held if certificate == "own" else other
            path = write_pem(tmp_path / f"{slot}.pem", certificate_pem(signer, signer.public_key()))
            succeeded(run_piv(run, "-k", MGMT, "--import-certificate", slot, "--input", path), "Successfully imported certificate\n")
        expected += (
            f"Slot: {slot}\n\tAlgorithm: {algorithm}\n\tOrigin: {origin}\n\tPIN policy: {pin_policy}\n"
            f"\tTouch policy: {touch_policy}\n\tCertificate: {CERTIFICATE_LINES[certificate]}\n"
        )
    key.clear_log()
    succeeded(run_piv(run, "--list-keys"), expected)
    assert sum(command.startswith(SELECT_PIV) for command in commands(key)) == 1, key.log_text()
    assert not piv_applet.touches


@pytest.mark.parametrize(
    "options, line",
    [
        ({}, "TDES, default"),
        ({"management_key": bytes(range(24))}, "TDES"),
        ({"management_key": bytes(range(16)), "management_key_algorithm": piv_keys.AES128}, "AES128"),
        ({"management_key_algorithm": piv_keys.AES192}, "AES192, default"),
        ({"management_key": bytes(range(32)), "management_key_algorithm": piv_keys.AES256}, "AES256"),
        ({"management_key_algorithm": 0x05}, "unknown (0x05), default"),
    ],
)
def test_management_key_line(insert, run, options, line):
    piv_card(insert, **options)
    succeeded(run_piv(run, "--list-keys"), f"Management key:\t{line}\n")


@pytest.mark.parametrize(
    "slot_key, line",
    [
        (piv.SlotKey(EC_KEY, metadata={0x01: b"\xf0"}), "\tAlgorithm: unknown (0xF0)"),
        (piv.SlotKey(EC_KEY, origin=0x09), "\tOrigin: unknown (0x09)"),
        (piv.SlotKey(EC_KEY, metadata={0x02: b"\x00\x01"}), "\tPIN policy: unknown (0x00)"),
        (piv.SlotKey(EC_KEY, pin_policy=0x02, touch_policy=0x07), "\tTouch policy: unknown (0x07)"),
        (piv.SlotKey(EC_KEY, metadata={0x02: b""}), "\tTouch policy: unknown (0x00)"),
    ],
)
def test_values_the_program_does_not_know_are_shown_as_unknown(insert, run, slot_key, line):
    piv_card(insert, slot_keys={0x9D: slot_key})
    result = run_piv(run, "--list-keys")
    assert result.status == 0, result.stderr
    assert line in result.stdout.split("\n"), result.stdout


@pytest.mark.parametrize("status_word", [0x6D00, 0x6A81])
def test_a_key_without_slot_metadata_says_so(insert, run, status_word):
    _, applet = piv_card(insert, key_metadata_sw=status_word, slot_keys={0x9A: EC_KEY})
    failed(run_piv(run, "--list-keys"), NOT_REPORTED, -1)
    # The PIN and PUK metadata are still there.
    succeeded(run_piv(run, "-p", "123456", "--change-pin", "654321"), "Successfully changed PIN\n")
    assert applet.pin.value == b"654321"


# ---------------------------------------------------------------- AES management keys


@pytest.mark.parametrize("name, identifier, length", [("AES128", 0x08, 16), ("AES192", 0x0A, 24), ("AES256", 0x0C, 32)])
def test_aes_management_key_is_set_and_then_authenticates(insert, run, tmp_path, name, identifier, length):
    card, applet = piv_card(insert)
    new = bytes(range(0x40, 0x40 + length)).hex()
    wrong_length = bytes(length + 8).hex()
    failed(run_piv(run, "-k", MGMT, "--set-management-key", wrong_length, "--management-key-algorithm", name),
           f"--set-management-key: {name} management key must be {length} bytes long", 105)
    assert card.log == []

    succeeded(run_piv(run, "-k", MGMT, "--set-management-key", new, "--management-key-algorithm", name), "Successfully changed management key\n")
    assert (applet.management_key.hex(), applet.management_key_algorithm) == (new, identifier)

    result = run_piv(run, "-k", new, "--generate-key-pair", "9A", "--algorithm", "ECCP256")
    assert result.status == 0, result.stderr
    held = applet.keys[0x9A].private_key
    path = write_pem(tmp_path / "9a.pem", certificate_pem(held, held.public_key()))
    succeeded(run_piv(run, "-k", new, "--import-certificate", "9A", "--input", path), "Successfully imported certificate\n")
    result = run_piv(run, "-k", new, "--set-chuid")
    assert result.status == 0 and piv.CHUID in applet.objects, result.stderr
    # The card's own policies of 9A: PIN once, no touch.
    succeeded(run_piv(run, "--list-keys"), f"Management key:\t{name}\nSlot: 9A\n\tAlgorithm: ECCP256\n\tOrigin: generated\n"
              "\tPIN policy: once\n\tTouch policy: never\n\tCertificate: matches the key\n")

    wrong_key = bytes(range(0x41, 0x41 + length)).hex()
    failed(run_piv(run, "-k", wrong_key, "--set-chuid"), AUTH_FAILED, -6)


@pytest.fixture
def reference_binary(request):
    path = request.config.getoption("--reference-binary")
    if path is None:
        pytest.skip("--reference-binary not given")
    return path


@pytest.fixture
def fixed_card_randomness(monkeypatch):
    """Calling it makes the card draw the same witnesses and generate the same key as after the
    last call, so that two programs' commands compare."""
    counter = itertools.count(1)

    def restart():
        nonlocal counter
        counter = itertools.count(1)

    monkeypatch.setattr(piv, "os", types.SimpleNamespace(urandom=lambda size: bytes([next(counter) & 0xFF]) * size))
    monkeypatch.setattr(piv_keys, "generate", lambda algorithm: EC_KEY)
    return restart


def masked(command):
    """The command without the GUID the program draws for a CHUID (34 10 ...)."""
    start = command.find(bytes.fromhex("3410"))
    if not command.startswith(bytes.fromhex("00DB3FFF")) or bytes.fromhex("5C035FC102") not in command or start < 0:
        return command
    return command[: start + 2] + bytes(16) + command[start + 18 :]


def test_triple_des_cards_see_the_commands_they_always_have(insert, run, reference_binary, fixed_card_randomness, tmp_path):
    certificate = write_pem(tmp_path / "c.pem", certificate_pem(EC_KEY, EC_KEY.public_key()))
    actions = [
        ("-k", MGMT, "--generate-key-pair", "9A", "--algorithm", "ECCP256"),
        ("-k", MGMT, "--import-certificate", "9A", "--input", certificate),
        ("-k", MGMT, "--set-chuid"),
        ("-k", MGMT, "--set-management-key", bytes(range(24)).hex()),
    ]
    for args in actions:
        logs = []
        for program in (reference_binary, None):
            card, _ = piv_card(insert)
            fixed_card_randomness()
            if program is None:
                result = run_piv(run, *args)
            else:
                result = subprocess.run([program, "piv", *args, "-r", READER0], capture_output=True, text=True, timeout=60)
                result.status = result.returncode
            assert result.status == 0, result.stderr
            logs.append([masked(command) for command in commands(card)])
        assert logs[0] == logs[1], args


# ---------------------------------------------------------------- the touch prompt


def signings(card, slot):
    return sum(command[1] == 0x87 and command[3] == slot for command in commands(card))


@pytest.mark.parametrize(
    "touch_policy, metadata_sw, prompted",
    [(piv.TOUCH_POLICY_ALWAYS, None, True), (piv.TOUCH_POLICY_CACHED, None, True), (piv.TOUCH_POLICY_NEVER, None, False),
     (piv.TOUCH_POLICY_ALWAYS, 0x6D00, False)],
)
def test_touch_prompt_comes_before_the_signature(insert, binary, tmp_path, touch_policy, metadata_sw, prompted):
    slot_key = piv.SlotKey(EC_KEY, pin_policy=piv.PIN_POLICY_ONCE, touch_policy=touch_policy)
    card, applet = piv_card(insert, slot_keys={0x9A: slot_key}, key_metadata_sw=metadata_sw)
    public = write_pem(tmp_path / "public.pem", EC_KEY.public_key().public_bytes(PEM, serialization.PublicFormat.SubjectPublicKeyInfo))
    output = tmp_path / "request.pem"
    # Both streams in one, to see the order of the prompt and the success line.
    result = subprocess.run(
        [binary, "piv", "-p", "123456", "--request-certificate", "9A", "--input", public, "--output", output, "-r", READER0],
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=60)
    assert result.returncode == 0, result.stdout
    x509.load_pem_x509_csr(output.read_bytes())
    prompts = PROMPT * signings(card, 0x9A) if prompted else ""
    assert result.stdout == prompts + f"Successfully wrote certificate signing request to {output}\n"
    # The card waited for the touch whatever the program said.
    assert (applet.touches != []) == (touch_policy != piv.TOUCH_POLICY_NEVER)
