# Checks of what the package installs: the man page, the completions and the JSON schemas. They
# run against the files in a build tree or in an unpacked package, named on the command line.
import pathlib

import pytest

# What the stand-in program of the completion tests lists: two readers, and the serial numbers
# of their keys; a third key reports no serial number.
READERS = ["Virtual PCD 00 00", "Virtual PCD 00 01"]
SERIALS = ["1111111", "2222222"]


# The files under test, each named by its option; a test that needs one that was not given is
# skipped.
FILE_OPTIONS = {
    "binary": "the quenlix-key program whose --help the page must cover",
    "man_page": "the man page, roff source, plain or gzip-compressed",
    "completion": "the bash completion file",
    "zsh_completion": "the zsh completion file, _quenlix-key",
    "fish_completion": "the fish completion file, quenlix-key.fish",
    "json_schemas": "the installed folder of the JSON Schema files",
}


def _option(fixture_name):
    return "--" + fixture_name.replace("_", "-")


def pytest_addoption(parser):
    for name, help_text in FILE_OPTIONS.items():
        parser.addoption(_option(name), help=help_text)


def _file_fixture(name):
    @pytest.fixture(name=name)
    def given_file(request):
        value = request.config.getoption(_option(name))
        if value is None:
            pytest.skip(f"{_option(name)} not given")
        path = pathlib.Path(value).resolve()
        assert path.exists(), f"{_option(name)}: {path} does not exist"
        return path
    return given_file


for _name in FILE_OPTIONS:
    globals()[_name] = _file_fixture(_name)


@pytest.fixture
def scratch(tmp_path):
    """A folder with files to complete, and a stand-in quenlix-key that lists two readers."""
    (tmp_path / "cert.pem").write_text("")
    (tmp_path / "cert.der").write_text("")
    (tmp_path / "other.txt").write_text("")
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    program = bin_dir / "quenlix-key"
    lines = "\\n".join(["Smartcard readers:"] + READERS)
    serials = "\\n".join(f"{reader}\\t{serial}" for reader, serial
                         in zip(READERS + ["Virtual PCD 00 02"], SERIALS + [""]))
    program.write_text(
        f'#!/bin/sh\n[ "$1 $2" = "list -r" ] && printf "{lines}\\n"\n'
        f'[ "$1 $2" = "list --serials" ] && printf "{serials}\\n"\n'
    )
    program.chmod(0o755)
    return tmp_path
