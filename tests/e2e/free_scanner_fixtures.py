"""pytest plugin: the preloaded library that searches every block the program frees for given
secrets (tests/free-scanner).

    def test_something(freed_secrets, run):
        hits = freed_secrets(run, ["piv", "--info", "-p", "-"], [b"123456"], input="123456\n")
        assert hits.lines == []
"""

import os
import subprocess
from pathlib import Path
from typing import NamedTuple

import pytest

REPO = Path(__file__).resolve().parents[2]
DEFAULT_SCANNER = REPO / "build" / "tests" / "free-scanner" / "libquenlix-free-scanner.so"


def pytest_addoption(parser):
    parser.addoption(
        "--free-scanner",
        default=None,
        help="LD_PRELOAD library that searches freed memory for secrets "
        "(default: <repo>/build/tests/free-scanner/libquenlix-free-scanner.so)",
    )


class ScannedRun(NamedTuple):
    result: object  # the RunResult
    lines: list  # "freed block of N bytes holds secret I", one per find


def _sanitized(binary) -> bool:
    linked = subprocess.run(["ldd", str(binary)], capture_output=True, text=True).stdout
    return "libasan" in linked


@pytest.fixture
def freed_secrets(request, binary, tmp_path):
    """freed_secrets(run, args, secrets, input=..., env=...) -> ScannedRun: the run with every
    freed block searched for each byte string in secrets. Skips a sanitized program, whose runtime
    replaces free() itself."""
    scanner = Path(request.config.getoption("--free-scanner") or DEFAULT_SCANNER).resolve()
    if _sanitized(binary):
        pytest.skip("the sanitizer's runtime replaces free()")
    if not scanner.is_file():
        pytest.fail(f"no free scanner at {scanner}: build the tests, or pass --free-scanner")
    report = tmp_path / "freed-secrets.txt"

    def scanned(run, args, secrets, input=None, env=None):
        report.unlink(missing_ok=True)
        env = dict(env or {})
        preload = [str(scanner), env.get("LD_PRELOAD", os.environ.get("LD_PRELOAD"))]
        env.update({
            "LD_PRELOAD": " ".join(filter(None, preload)),
            "FREE_SCANNER_SECRETS": ",".join(secret.hex() for secret in secrets),
            "FREE_SCANNER_REPORT": str(report),
        })
        result = run(*args, env=env, input=input)
        lines = report.read_text().splitlines() if report.exists() else []
        return ScannedRun(result, lines)

    return scanned
