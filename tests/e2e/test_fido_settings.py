"""fido --settings and the three configuration actions against the simulated authenticator
through the real libfido2, with fido2-token -I as the second opinion on every state."""

import pytest
from fido_token_tool import info_lines

HINT = "Run with --help for more information.\n"
PIN = "12345678"
POLICY = "The provided PIN violates the PIN policy\n" + HINT


def settings(run, fido_devices):
    result = run("fido", "--settings", env=fido_devices.env())
    assert (result.status, result.stderr) == (0, ""), result.stderr
    return dict(line.split("\t", 1) for line in result.stdout.splitlines())


def as_fido2_token_shows(info):
    """The --settings lines that fido2-token -I's report stands for."""
    options = info["options"].split(", ")

    def option(name, on, off):
        return on if name in options else off if "no" + name in options else "not supported"

    left = info.get("remaining rk(s)", "undefined")
    return {
        "Minimum PIN length:": info["minpinlen"],
        "Force PIN change:": "yes" if info["pin change required"] == "true" else "no",
        "Always require user verification:": option("alwaysUv", "yes", "no"),
        "Enterprise attestation:": option("ep", "enabled", "disabled"),
        "Discoverable credentials left:": "unknown" if left == "undefined" else left,
        "Authenticator configuration:": "supported" if "authnrCfg" in options else "not supported",
    }


# Each step, the line it prints, and the settings that differ from the previous state.
STEPS = [
    (("--set-min-pin-length", "8"), "Successfully set the minimum PIN length to 8",
     {"Minimum PIN length:": "8"}),
    (("--toggle-always-uv",), "Successfully turned always-UV on",
     {"Always require user verification:": "yes"}),
    (("--toggle-always-uv",), "Successfully turned always-UV off",
     {"Always require user verification:": "no"}),
    (("--set-min-pin-length", "10"), "Successfully set the minimum PIN length to 10",
     {"Minimum PIN length:": "10", "Force PIN change:": "yes"}),
]


def test_each_setting_changes_what_fido2_token_reports(run, fido_devices):
    device = fido_devices.add(pin=PIN, enterprise_attestation=False)
    expected = settings(run, fido_devices)
    assert expected == {
        "Minimum PIN length:": "4", "Force PIN change:": "no", "Always require user verification:": "no",
        "Enterprise attestation:": "disabled", "Discoverable credentials left:": "25",
        "Authenticator configuration:": "supported"}
    assert expected == as_fido2_token_shows(info_lines(fido_devices, device.path))
    for args, line, changed in STEPS:
        result = run("fido", *args, "-p", PIN, env=fido_devices.env())
        assert (result.status, result.stdout, result.stderr) == (0, line + "\n", ""), args
        expected = {**expected, **changed}
        assert settings(run, fido_devices) == expected, args
        assert as_fido2_token_shows(info_lines(fido_devices, device.path)) == expected, args


def test_forced_pin_change_is_cleared_by_a_change_that_meets_the_minimum(run, fido_devices):
    device = fido_devices.add(pin=PIN)
    env = fido_devices.env()
    assert run("fido", "--set-min-pin-length", "8", "-p", PIN, env=env).status == 0

    lower = run("fido", "--set-min-pin-length", "6", "-p", PIN, env=env)
    assert (lower.status, lower.stderr) == (55, POLICY)
    assert device.state().min_pin_length == 8

    result = run("fido", "--force-pin-change", "-p", PIN, env=env)
    assert (result.status, result.stdout) == (0, "Successfully required a PIN change\n")
    assert info_lines(fido_devices, device.path)["pin change required"] == "true"

    short = run("fido", "--change-pin", "1234567", "-p", PIN, env=env)
    assert (short.status, short.stderr) == (55, POLICY)
    assert device.state().pin == PIN

    changed = run("fido", "--change-pin", "87654321", "-p", PIN, env=env)
    assert (changed.status, changed.stdout) == (0, "Successfully changed PIN\n")
    assert info_lines(fido_devices, device.path)["pin change required"] == "false"
    assert settings(run, fido_devices)["Force PIN change:"] == "no"


@pytest.mark.parametrize("args", [("--set-min-pin-length", "6"), ("--force-pin-change",), ("--toggle-always-uv",)])
def test_authenticator_without_configuration_is_told_so_before_any_is_sent(run, fido_devices, args):
    device = fido_devices.add(pin=PIN, authenticator_config=False)
    result = run("fido", *args, "-p", PIN, env=fido_devices.env())
    assert (result.status, result.stdout) == (-1, "")
    assert result.stderr == "This key does not support authenticator configuration\n" + HINT
    assert not [command for command in device.state().commands if command.startswith(("config", "clientPIN"))]
