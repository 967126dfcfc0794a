"""The harness (harness.py) and the simulated FIDO devices (fido_devices and --fido-shim) and
free scanner fixtures; the virtual key's own tests in tests/virtual-key/tests load the same."""

pytest_plugins = ["harness", "fido_fixtures", "free_scanner_fixtures"]
