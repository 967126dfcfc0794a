"""Secrets given as "-": read from standard input through a pipe, or typed at a prompt on a
real pseudo-terminal without echo. Either way the key ends as with the value typed on the
command line, and the same checks apply."""

import base64
import os
import pty
import resource
import select
import signal
import termios
import time
from typing import NamedTuple, Optional

import pytest
from applets import hotp, piv, totp
from fido_token_tool import change_pin as fido2_token_change_pin
from virtualkey import READER0, make_key

HINT = "Run with --help for more information.\n"
MGMT = piv.DEFAULT_MANAGEMENT_KEY.hex()
NEW_MGMT = bytes(range(1, 25)).hex()
OTP_KEY = base64.b32encode(bytes(range(0x40, 0x54))).decode()


class Row(NamedTuple):
    name: str
    args: tuple  # one of them "-"
    secret: str  # the line piped in, or typed in place of the "-"
    totp_pin: Optional[str] = None  # the TOTP applet's PIN before the run
    fido_pin: Optional[str] = None  # the FIDO authenticator's PIN before the run


ROWS = [
    Row("piv --pin", ("piv", "--change-pin", "654321", "-p", "-"), "123456"),
    Row("piv --change-pin", ("piv", "--change-pin", "-", "-p", "123456"), "654321"),
    Row("piv --puk", ("piv", "--change-puk", "87654321", "--puk", "-"), "12345678"),
    Row("piv --change-puk", ("piv", "--change-puk", "-", "--puk", "12345678"), "87654321"),
    Row("piv --unblock-pin", ("piv", "--unblock-pin", "-", "--puk", "12345678"), "654321"),
    Row("piv --management-key", ("piv", "--set-management-key", NEW_MGMT, "-k", "-"), MGMT),
    Row("piv --set-management-key", ("piv", "--set-management-key", "-", "-k", MGMT), NEW_MGMT),
    Row("totp --set-pin", ("totp", "--set-pin", "-"), "1234"),
    Row("totp --pin", ("totp", "--change-pin", "5678", "-p", "-"), "1234", totp_pin="1234"),
    Row("totp --change-pin", ("totp", "--change-pin", "-", "-p", "1234"), "5678", totp_pin="1234"),
    Row("totp --key", ("totp", "--conf-slot", "--account", "mail", "--key", "-"), OTP_KEY),
    Row("hotp --pin", ("hotp", "--change-pin", "654321", "-p", "-"), "123456"),
    Row("hotp --change-pin", ("hotp", "--change-pin", "-", "-p", "123456"), "654321"),
    Row("hotp --key", ("hotp", "--configure", "-p", "123456", "--key", "-", "--counter", "5"), OTP_KEY),
    Row("fido --set-pin", ("fido", "--set-pin", "-"), "1234"),
    Row("fido --pin", ("fido", "--change-pin", "5678", "-p", "-"), "1234", fido_pin="1234"),
    Row("fido --change-pin", ("fido", "--change-pin", "-", "-p", "1234"), "5678", fido_pin="1234"),
]


def snapshot(value):
    """A comparable copy of an applet's lasting state (what survives the session)."""
    if isinstance(value, dict):
        return {key: snapshot(item) for key, item in value.items()}
    if isinstance(value, (list, tuple)):
        return [snapshot(item) for item in value]
    if hasattr(value, "__dict__"):
        return {key: snapshot(item) for key, item in vars(value).items()
                if not key.startswith("_") and "verified" not in key and not callable(item)}
    return value


def card_state(card):
    return {applet.__class__.__name__: snapshot(applet) for applet in card.applets}


@pytest.fixture
def run_fresh(insert, run, fido_devices):
    """run_fresh(row, args, input) -> (result, state): the run on a fresh key (and a fresh
    authenticator for fido) in the row's starting state, and the state it leaves."""

    def run_fresh(row, args, input=""):
        if args[0] == "fido":
            for earlier in fido_devices.devices:
                earlier.unplug()
            device = fido_devices.add(pin=row.fido_pin)
            result = run(*args, env=fido_devices.env(), input=input)
            state = device.state()
            return result, (state.pin, state.retries), device
        card = insert(make_key())
        if row.totp_pin is not None:
            card.find_applet(totp.TOTP_AID).pin = totp.make(pin=row.totp_pin).pin
        card.clear_log()
        result = run(*args, "-r", READER0, input=input)
        return result, card_state(card), card

    return run_fresh


@pytest.mark.parametrize("row", ROWS, ids=[row.name for row in ROWS])
def test_a_piped_secret_leaves_the_key_as_the_typed_one(run_fresh, fido_devices, row):
    typed = tuple(row.secret if arg == "-" else arg for arg in row.args)
    typed_result, typed_state, _ = run_fresh(row, typed)
    piped_result, piped_state, device = run_fresh(row, row.args, row.secret + "\n")
    assert typed_result.status == 0, typed_result.stderr
    assert piped_result == typed_result
    assert piped_state == typed_state
    if row.name == "fido --change-pin":  # the new PIN works for software no one here wrote
        assert fido2_token_change_pin(fido_devices, device, row.secret, "abcd").returncode == 0


def test_two_dashes_read_their_lines_in_the_order_of_the_help(key, run):
    # --pin comes before --change-pin in the help, whatever the order on the line.
    result = run("piv", "--change-pin", "-", "--pin", "-", "-r", READER0, input="123456\n654321\n")
    assert (result.status, result.stdout) == (0, "Successfully changed PIN\n")
    assert key.find_applet(piv.PIV_AID).pin.value == b"654321"


def test_a_missing_line_names_the_option_before_the_key_is_touched(key, run):
    key.clear_log()
    result = run("piv", "--info", "-p", "-", "-r", READER0, input="")
    assert result == (105, "", "--pin: no value on standard input\n" + HINT)
    assert key.commands() == []


@pytest.mark.parametrize(
    "args, line, typed",
    [
        (("piv", "--info", "-p", "-"), "12345", ("piv", "--info", "-p", "12345")),
        (("piv", "--change-puk", "-", "--puk", "12345678"), "1234567", ("piv", "--change-puk", "1234567", "--puk", "12345678")),
        (("piv", "--info", "-k", "-"), "0" * 47, ("piv", "--info", "-k", "0" * 47)),
        (("hotp", "--pin-format", "hex", "--change-pin", "-", "-p", "123456"), "3132",
         ("hotp", "--pin-format", "hex", "--change-pin", "3132", "-p", "123456")),
        (("hotp", "--pin-format", "hex", "--change-pin", "-", "-p", "123456"), "313233343536",
         ("hotp", "--pin-format", "hex", "--change-pin", "313233343536", "-p", "123456")),
        (("totp", "--conf-slot", "--account", "a", "--key", "-"), "JBSW", ("totp", "--conf-slot", "--account", "a", "--key", "JBSW")),
    ],
    ids=["short-pin", "short-puk", "odd-key", "short-hex-pin", "hex-pin", "short-otp-key"],
)
def test_a_piped_secret_is_checked_as_the_typed_one(insert, run, args, line, typed):
    card = insert(make_key())
    piped = run(*args, "-r", READER0, input=line + "\n")
    piped_state = card_state(card)
    card = insert(make_key())
    assert piped == run(*typed, "-r", READER0)
    assert piped_state == card_state(card)


def test_standard_input_cannot_give_both_secrets_and_the_input_file(key, run, tmp_path):
    key.clear_log()
    result = run("piv", "-k", "-", "--import-key", "9A", "--input", "/dev/stdin", "-r", READER0, input=MGMT + "\n")
    assert result == (105, "", "--management-key: standard input cannot give both this secret and --input\n" + HINT)
    assert key.commands() == []


# --- on a terminal ------------------------------------------------------------------------------


def _run_as_job(argv, report):
    """In the child of pty.fork, the session leader: a shell with job control, which runs the
    program as the terminal's foreground job in a process group of its own (so that stopping
    it works as under a shell) and writes to report the program's pid, then its wait status."""
    try:
        program = os.fork()
        if program == 0:
            os.setpgid(0, 0)
            signal.signal(signal.SIGTTOU, signal.SIG_IGN)
            os.tcsetpgrp(0, os.getpgrp())
            signal.signal(signal.SIGTTOU, signal.SIG_DFL)
            os.execv(argv[0], argv)
        os.write(report, f"{program}\n".encode())
        _, status = os.waitpid(program, 0)
        os.write(report, f"{status}\n".encode())
    finally:
        os._exit(0)


class Prompted:
    """The program on a pseudo-terminal as its standard input and standard error (where the
    prompts go); standard output is a pipe. It may write a core file as large as the system
    allows, in cwd. With job_control, it runs as the foreground job of a shell."""

    def __init__(self, binary, *args, job_control=False, cwd=None):
        out_read, out_write = os.pipe()
        report_read, report_write = os.pipe()
        argv = [str(binary), *map(str, args)]
        self.pid, self.terminal = pty.fork()
        if self.pid == 0:
            os.close(out_read)
            os.close(report_read)
            os.dup2(out_write, 1)
            if cwd is not None:
                os.chdir(cwd)
            _, hard = resource.getrlimit(resource.RLIMIT_CORE)
            resource.setrlimit(resource.RLIMIT_CORE, (hard, hard))
            # Python ignores these; a shell would give the program their defaults.
            for default in (signal.SIGPIPE, signal.SIGXFSZ):
                signal.signal(default, signal.SIG_DFL)
            if job_control:
                _run_as_job(argv, report_write)
            os.execv(argv[0], argv)
        os.close(out_write)
        os.close(report_write)
        self.stdout = out_read
        self.report = report_read
        self.job_control = job_control
        self.program = int(self._report_line()) if job_control else self.pid
        self.screen = b""
        self.status = None  # the program's wait status, once finished

    def _report_line(self):
        line = b""
        while not line.endswith(b"\n"):
            chunk = os.read(self.report, 1)
            if not chunk:
                pytest.fail("the shell ended without reporting")
            line += chunk
        return line.decode()

    def wait_for(self, text, timeout=20, times=1):
        deadline = time.monotonic() + timeout
        while self.screen.count(text.encode()) < times:
            ready, _, _ = select.select([self.terminal], [], [], max(0, deadline - time.monotonic()))
            if not ready:
                pytest.fail(f"no {text!r} on the terminal; it shows {self.screen!r}")
            try:
                self.screen += os.read(self.terminal, 4096)
            except OSError:
                pytest.fail(f"the program ended before {text!r}; the terminal showed {self.screen!r}")

    def wait_until_stopped(self, timeout=20):
        deadline = time.monotonic() + timeout
        while self.state() != "T":
            if time.monotonic() > deadline:
                pytest.fail(f"the program did not stop; its state is {self.state()}")
            time.sleep(0.01)

    def state(self):
        with open(f"/proc/{self.program}/stat") as file:
            return file.read().rsplit(")", 1)[1].split()[0]

    def limit(self, name):
        """(soft, hard) of a line of /proc/PID/limits, e.g. "Max core file size"."""
        with open(f"/proc/{self.program}/limits") as file:
            line = next(line for line in file if line.startswith(name))
        return tuple(line[len(name):].split()[:2])

    def type(self, text):
        os.write(self.terminal, text.encode())

    def cmdline(self):
        with open(f"/proc/{self.program}/cmdline", "rb") as file:
            return file.read()

    def echo_is_on(self):
        return bool(termios.tcgetattr(self.terminal)[3] & termios.ECHO)

    def finish(self, timeout=30):
        """(exit status or -signal, standard output, everything the terminal showed)."""
        deadline = time.monotonic() + timeout
        while (ended := os.waitpid(self.pid, os.WNOHANG))[0] == 0:
            if time.monotonic() > deadline:
                os.kill(self.program, signal.SIGKILL)
                os.waitpid(self.pid, 0)
                pytest.fail(f"the program still ran after {timeout} s; the terminal showed {self.screen!r}")
            time.sleep(0.01)
        self.status = ended[1]
        if self.job_control:
            self.status = int(self._report_line())
        while True:
            ready, _, _ = select.select([self.terminal], [], [], 0.2)
            try:
                chunk = os.read(self.terminal, 4096) if ready else b""
            except OSError:
                chunk = b""
            if not chunk:
                break
            self.screen += chunk
        output = b""
        while chunk := os.read(self.stdout, 4096):
            output += chunk
        os.close(self.stdout)
        os.close(self.report)
        code = os.waitstatus_to_exitcode(self.status)
        return (code - 256 if code >= 128 else code), output.decode(), self.screen.decode()

    def close(self):
        os.close(self.terminal)


@pytest.fixture
def prompted(binary, pcscd, tmp_path):
    """prompted(*args, job_control=False) -> Prompted, run in tmp_path, where a core file
    would go."""
    started = []

    def start(*args, **options):
        started.append(Prompted(binary, *args, cwd=tmp_path, **options))
        return started[-1]

    yield start
    for program in started:
        program.close()


def test_prompts_show_and_typed_secrets_do_not(key, prompted):
    program = prompted("piv", "--change-pin", "-", "--pin", "-", "-r", READER0)
    program.wait_for("PIN: ")
    program.type("123456\n")
    program.wait_for("New PIN: ")
    assert b"123456" not in program.cmdline()
    program.type("654321\n")
    program.wait_for("Repeat new PIN: ")
    program.type("654321\n")
    status, stdout, screen = program.finish()
    assert (status, stdout) == (0, "Successfully changed PIN\n")
    assert "123456" not in screen and "654321" not in screen
    assert key.find_applet(piv.PIV_AID).pin.value == b"654321"


def test_a_mismatched_repeat_ends_before_the_key_is_touched(key, prompted):
    key.clear_log()
    program = prompted("piv", "--change-pin", "-", "--pin", "123456", "-r", READER0)
    program.wait_for("New PIN: ")
    program.type("654321\n")
    program.wait_for("Repeat new PIN: ")
    program.type("654322\n")
    status, stdout, screen = program.finish()
    assert (status, stdout) == (105, "")
    assert "--change-pin: the two entries differ" in screen
    assert key.commands() == []


# Each row: what ends the program at the prompt, typed on the terminal (a control character)
# or sent, and the signal it dies of.
ENDINGS = [
    ("ctrl-c", "\x03", signal.SIGINT),
    ("ctrl-backslash", "\x1c", signal.SIGQUIT),
    ("SIGUSR1", signal.SIGUSR1, signal.SIGUSR1),
    ("SIGALRM", signal.SIGALRM, signal.SIGALRM),
    ("SIGPIPE", signal.SIGPIPE, signal.SIGPIPE),
    ("SIGXCPU", signal.SIGXCPU, signal.SIGXCPU),
]


@pytest.mark.parametrize("ending, died_of", [row[1:] for row in ENDINGS], ids=[row[0] for row in ENDINGS])
def test_a_signal_that_ends_the_prompt_leaves_the_echo_on_and_no_core(key, prompted, tmp_path, ending, died_of):
    key.clear_log()
    program = prompted("hotp", "--change-pin", "654321", "--pin", "-", "-r", READER0)
    program.wait_for("PIN: ")
    assert not program.echo_is_on()
    if isinstance(ending, str):
        program.type(ending)
    else:
        os.kill(program.program, ending)
    status, _, _ = program.finish()
    assert status == -died_of
    assert program.echo_is_on()
    assert not os.WCOREDUMP(program.status)
    assert list(tmp_path.iterdir()) == []
    assert key.commands() == []


def test_the_program_can_write_no_core_file(key, prompted):
    program = prompted("hotp", "--change-pin", "654321", "--pin", "-", "-r", READER0)
    program.wait_for("PIN: ")
    assert program.limit("Max core file size") == ("0", "0")
    program.type("\x03")
    program.finish()


# Each row: how the program is stopped at the prompt: Ctrl-Z typed, or a signal sent.
STOPS = [("ctrl-z", "\x1a"), ("SIGTTIN", signal.SIGTTIN), ("SIGTTOU", signal.SIGTTOU)]


@pytest.mark.parametrize("stop", [row[1] for row in STOPS], ids=[row[0] for row in STOPS])
def test_a_stopped_prompt_gives_the_echo_back_and_asks_again(key, prompted, stop):
    program = prompted("piv", "--change-pin", "654321", "--pin", "-", "-r", READER0, job_control=True)
    program.wait_for("PIN: ")
    program.type("999")  # abandoned with the stop
    if isinstance(stop, str):
        program.type(stop)
    else:
        os.kill(program.program, stop)
    program.wait_until_stopped()
    assert program.echo_is_on()

    os.kill(program.program, signal.SIGCONT)
    program.wait_for("PIN: ", times=2)
    assert not program.echo_is_on()
    program.type("123456\n")
    status, stdout, screen = program.finish()
    assert (status, stdout) == (0, "Successfully changed PIN\n")
    assert "123456" not in screen and "999" not in screen
    assert key.find_applet(piv.PIV_AID).pin.value == b"654321"


# --- what is left in freed memory -----------------------------------------------------------

FREED_MGMT = bytes.fromhex("9f3c81d2e07a4b6655c1e2f30817a9b4d2c6e5f70a1b3c4d")
FREED_OTP_KEY = bytes.fromhex("c4a1907e55d23b8f0e6172a9bd3c4e5f60718293")
FREED_OTP_SECRET = base64.b32encode(FREED_OTP_KEY).decode()


class Freed(NamedTuple):
    name: str
    applet: object  # the applet the run talks to, in the state it needs, or the FIDO PIN
    args: tuple  # one of them "-"
    line: str  # piped in
    forms: tuple  # the secret as the line gives it and as the program holds it


FREED = [
    Freed("piv --pin", piv.make(pin=b"739152"), ("piv", "--change-pin", "11223344", "-p", "-"),
          "739152", (b"739152",)),
    Freed("piv --puk", piv.make(puk=b"61830274"), ("piv", "--unblock-pin", "11223344", "--puk", "-"),
          "61830274", (b"61830274",)),
    Freed("piv --management-key", piv.make(management_key=FREED_MGMT), ("piv", "--set-ccc", "-k", "-"),
          FREED_MGMT.hex(), (FREED_MGMT.hex().encode(), FREED_MGMT)),
    Freed("totp --pin", totp.make(pin="5820391746152093"), ("totp", "--change-pin", "44556677", "-p", "-"),
          "5820391746152093", (b"5820391746152093",)),
    Freed("totp --pin hex", totp.make(pin="5820391746152093"),
          ("totp", "--pin-format", "hex", "--change-pin", "44556677", "-p", "-"),
          b"5820391746152093".hex(), (b"5820391746152093".hex().encode(), b"5820391746152093")),
    Freed("totp --key", totp.make(), ("totp", "--conf-slot", "--account", "mail", "--key", "-"),
          FREED_OTP_SECRET, (FREED_OTP_SECRET.encode(), FREED_OTP_KEY.hex().upper().encode(), FREED_OTP_KEY)),
    Freed("totp --uri", totp.make(), ("totp", "--conf-slot", "--uri", "-"),
          f"otpauth://totp/Example:carol?secret={FREED_OTP_SECRET}&issuer=Example",
          (FREED_OTP_SECRET.encode(), FREED_OTP_KEY.hex().upper().encode(), FREED_OTP_KEY)),
    Freed("hotp --uri", hotp.make(), ("hotp", "--configure", "-p", "123456", "--uri", "-"),
          f"otpauth://hotp/carol?secret={FREED_OTP_SECRET.lower()}&counter=3",
          (FREED_OTP_SECRET.lower().encode(), FREED_OTP_SECRET.encode(), FREED_OTP_KEY.hex().upper().encode(),
           FREED_OTP_KEY)),
    Freed("fido --pin", "58203917461520931", ("fido", "--change-pin", "44556677", "-p", "-"),
          "58203917461520931", (b"58203917461520931",)),
]


@pytest.mark.parametrize("row", FREED, ids=[row.name for row in FREED])
def test_no_freed_block_holds_a_piped_secret(insert, run, fido_devices, freed_secrets, row):
    if row.args[0] == "fido":
        fido_devices.add(pin=row.applet)
        args, env = row.args, fido_devices.env()
    else:
        insert(make_key(plugins=False, extra_applets=[row.applet]))
        args, env = (*row.args, "-r", READER0), None
    scanned = freed_secrets(run, args, row.forms, input=row.line + "\n", env=env)
    assert scanned.result.status == 0, scanned.result.stderr
    assert scanned.lines == [], row.forms
