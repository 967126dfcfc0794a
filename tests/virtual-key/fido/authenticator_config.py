"""authenticatorConfig (0x0D) of CTAP 2.1: enableEnterpriseAttestation, toggleAlwaysUv and
setMinPINLength, each under a PIN/UV auth token with the acfg permission."""

from . import cbor
from .pin_protocol import PERMISSION_ACFG
from .status import (
    OK, ERR_CBOR_UNEXPECTED_TYPE, ERR_INVALID_CBOR, ERR_INVALID_COMMAND, ERR_INVALID_SUBCOMMAND,
    ERR_MISSING_PARAMETER, ERR_PIN_NOT_SET, ERR_PIN_POLICY_VIOLATION, ERR_PUAT_REQUIRED,
)

SUBCOMMAND = 0x01
SUBCOMMAND_PARAMS = 0x02
PIN_UV_AUTH_PARAM = 0x04

ENABLE_ENTERPRISE_ATTESTATION = 0x01
TOGGLE_ALWAYS_UV = 0x02
SET_MIN_PIN_LENGTH = 0x03

SUBCOMMAND_NAMES = {
    ENABLE_ENTERPRISE_ATTESTATION: "enableEnterpriseAttestation",
    TOGGLE_ALWAYS_UV: "toggleAlwaysUv",
    SET_MIN_PIN_LENGTH: "setMinPINLength",
}

# setMinPINLength parameters.
NEW_MIN_PIN_LENGTH = 0x01
FORCE_CHANGE_PIN = 0x03
# A PIN is at most 63 bytes, so no longer minimum can be met.
LONGEST_MIN_PIN_LENGTH = 63

# What the pinUvAuthParam is computed over: 32 bytes 0xff, the command byte, the subcommand
# and the parameters as the platform encoded them.
AUTH_PREFIX = b"\xff" * 32 + b"\x0d"


class Settings:
    """The settings authenticatorConfig changes, as getInfo reports them."""

    def __init__(self, config):
        self.min_pin_length = config.min_pin_length
        self.force_pin_change = False
        self.always_uv = config.always_uv  # None: not supported
        if self.always_uv is None and config.has_authenticator_config():
            self.always_uv = False
        self.enterprise_attestation = config.enterprise_attestation  # None: not supported


def handle(authenticator, body: bytes, params) -> object:
    """Status code or response map of one authenticatorConfig request."""
    log = authenticator.commands
    if not isinstance(params, dict) or params.get(SUBCOMMAND) is None:
        log.append("config")
        return ERR_MISSING_PARAMETER
    subcommand = params[SUBCOMMAND]
    log.append(f"config:{SUBCOMMAND_NAMES.get(subcommand, subcommand)}")
    if not isinstance(subcommand, int):
        return ERR_CBOR_UNEXPECTED_TYPE
    if subcommand not in SUBCOMMAND_NAMES:
        return ERR_INVALID_SUBCOMMAND
    sub_params = params.get(SUBCOMMAND_PARAMS)
    if sub_params is not None and not isinstance(sub_params, dict):
        return ERR_CBOR_UNEXPECTED_TYPE
    status = _authorize(authenticator, body, params, subcommand)
    if status != OK:
        return status
    settings = authenticator.settings
    if subcommand == ENABLE_ENTERPRISE_ATTESTATION:
        if settings.enterprise_attestation is None:
            return ERR_INVALID_COMMAND
        settings.enterprise_attestation = True
        return OK
    if subcommand == TOGGLE_ALWAYS_UV:
        if settings.always_uv is None:
            return ERR_INVALID_COMMAND
        settings.always_uv = not settings.always_uv
        return OK
    return _set_min_pin_length(authenticator, sub_params or {})


def _authorize(authenticator, body: bytes, params: dict, subcommand: int) -> int:
    """A key with a PIN, or with alwaysUv on, takes configuration only under a token; without
    either a request without pinUvAuthParam is taken as it is."""
    protected = authenticator.pin is not None or authenticator.settings.always_uv
    if params.get(PIN_UV_AUTH_PARAM) is None and not protected:
        return OK
    if params.get(PIN_UV_AUTH_PARAM) is None:
        return ERR_PUAT_REQUIRED
    try:
        encoded = cbor.decode_map_values(body).get(SUBCOMMAND_PARAMS, b"")
    except cbor.CborError:
        return ERR_INVALID_CBOR
    return authenticator.authorize(params, AUTH_PREFIX + bytes([subcommand]) + encoded,
                                   PERMISSION_ACFG)


def _set_min_pin_length(authenticator, sub_params: dict) -> int:
    settings = authenticator.settings
    new_length = sub_params.get(NEW_MIN_PIN_LENGTH, settings.min_pin_length)
    force = sub_params.get(FORCE_CHANGE_PIN, False)
    if not isinstance(new_length, int) or not isinstance(force, bool):
        return ERR_CBOR_UNEXPECTED_TYPE
    # The minimum only ever grows (until a reset).
    if new_length < settings.min_pin_length or new_length > LONGEST_MIN_PIN_LENGTH:
        return ERR_PIN_POLICY_VIOLATION
    if force and authenticator.pin is None:
        return ERR_PIN_NOT_SET
    settings.min_pin_length = new_length
    too_short = authenticator.pin is not None and \
        len(authenticator.pin.decode("utf-8")) < new_length
    if force or too_short:
        settings.force_pin_change = True
    return OK
