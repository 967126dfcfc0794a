# Checks of what the package installs: the man page, the completions and the JSON schemas. They
# run against the files in a build tree or in an unpacked package, named on the command line.
import pathlib

import pytest

# What the stand-in program of the completion tests lists: two readers, and the serial numbers
# of their keys; a third key reports no serial number.
READERS = ["Virtual PCD 00 00", "Virtual PCD 00 01"]
SERIALS = ["1111111", "2222222"]


def pytest_addoption(parser):
    parser.addoption("--binary", help="the quenlix-key program whose --help the page must cover")
    parser.addoption("--man-page", help="the man page, roff source, plain or gzip-compressed")
    parser.addoption("--completion", help="the bash completion file")
    parser.addoption("--zsh-completion", help="the zsh completion file, _quenlix-key")
    parser.addoption("--fish-completion", help="the fish completion file, quenlix-key.fish")
    parser.addoption("--json-schemas", help="the installed folder of the JSON Schema files")


def _path_option(config, name):
    value = config.getoption(name)
    if value is None:
        pytest.skip(f"{name} not given")
    path = pathlib.Path(value).resolve()
    assert path.exists(), f"{name}: {path} does not exist"
    return path


@pytest.fixture
def binary(request):
    return _path_option(request.config, "--binary")


@pytest.fixture
def man_page(request):
    return _path_option(request.config, "--man-page")


@pytest.fixture
def completion(request):
    return _path_option(request.config, "--completion")


@pytest.fixture
def zsh_completion(request):
    return _path_option(request.config, "--zsh-completion")


@pytest.fixture
def fish_completion(request):
    return _path_option(request.config, "--fish-completion")


@pytest.fixture
def json_schemas(request):
    return _path_option(request.config, "--json-schemas")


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
