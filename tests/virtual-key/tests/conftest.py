"""Tests of the virtual key and the simulated FIDO devices themselves, on the e2e harness."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "e2e"))

pytest_plugins = ["harness", "fido_fixtures", "free_scanner_fixtures"]
