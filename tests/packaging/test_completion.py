"""The bash, zsh and fish completions, each run by its own shell: subcommands, the options of
every subcommand's --help, the value sets --help shows, and the values that come from the
program (readers, serial numbers), files and "-" for secrets."""
import pytest

import shells
from conftest import READERS, SERIALS
from help_options import options_of, subcommands, value_sets_of

SHELLS = {"bash": ("completion", shells.bash), "zsh": ("zsh_completion", shells.zsh),
          "fish": ("fish_completion", shells.fish)}

CASES = [
    ("quenlix-key to", ["totp"]),
    ("quenlix-key ", ["check", "fido", "hotp", "info", "list", "piv", "totp"]),
    ("quenlix-key piv --change-p", ["--change-pin", "--change-puk"]),
    ("quenlix-key piv --read-certificate 9",
     ["90", "91", "92", "93", "94", "95", "9A", "9C", "9D", "9E"]),
    ("quenlix-key piv --delete-certificate 8", [f"8{digit}" for digit in "23456789ABCDEF"]),
    ("quenlix-key hotp -r ", READERS),
    ("quenlix-key totp --reader Virtual", READERS),
    ("quenlix-key piv --input cert", ["cert.der", "cert.pem"]),
    ("quenlix-key piv --output ", ["bin", "cert.der", "cert.pem", "other.txt"]),
    ("quenlix-key info --serial ", SERIALS),
    ("quenlix-key piv --info --serial 2", ["2222222"]),
    ("quenlix-key totp --uri ", ["-"]),
    ("quenlix-key list -r --f", ["--fido-path"]),
    ("quenlix-key totp --pin ", ["-"]),
    ("quenlix-key piv --set-management-key ", ["-"]),
    ("quenlix-key piv --subject-alt-name ", ["DNS:", "IP:", "URI:", "email:"]),
    ("quenlix-key hotp --counter ", []),
    ("quenlix-key --v", ["--version"]),
]


@pytest.fixture(params=sorted(SHELLS))
def complete(request, scratch):
    fixture, run = SHELLS[request.param]
    completion = request.getfixturevalue(fixture)
    return lambda line: run(completion, scratch, line)


@pytest.mark.parametrize("line, expected", CASES)
def test_completion(complete, line, expected):
    assert complete(line) == expected


def test_every_subcommand_option_and_value_set(complete, binary):
    wrong = []
    for subcommand in subcommands(binary):
        offered = complete(f"quenlix-key {subcommand} -")
        listed = sorted(options_of(binary, subcommand))
        if offered != listed:
            wrong.append(f"{subcommand}: offered {offered}, --help lists {listed}")
        for option, values in value_sets_of(binary, subcommand).items():
            offered = complete(f"quenlix-key {subcommand} {option} ")
            if offered != sorted(values):
                wrong.append(f"{subcommand} {option}: offered {offered}, --help shows {values}")
    assert not wrong, "\n".join(wrong)
