"""Subcommands and options as the program's own --help lists them."""
import re
import subprocess

# "  -r,--reader TEXT   ..." or "  --info   ...": an option line of CLI11's help.
_OPTION_LINE = re.compile(r"^\s+(-[^\s]+)")
_SUBCOMMAND_LINE = re.compile(r"^\s+([a-z][a-z0-9-]*)\s")


def _help(binary, *args):
    return subprocess.run([str(binary), *args, "--help"], capture_output=True, text=True,
                          check=True).stdout


def _section(text, heading):
    lines, inside = [], False
    for line in text.splitlines():
        if not line.startswith(" "):
            inside = line.rstrip(":").strip().upper() == heading
            continue
        if inside:
            lines.append(line)
    return lines


def options_of(binary, *subcommand):
    """Every option name (short and long) the help of the root or a subcommand lists."""
    names = []
    for line in _section(_help(binary, *subcommand), "OPTIONS"):
        match = _OPTION_LINE.match(line)
        if match:
            names += [name for name in match.group(1).split(",") if name.startswith("-")]
    return names


def subcommands(binary):
    names = []
    for line in _section(_help(binary), "SUBCOMMANDS"):
        match = _SUBCOMMAND_LINE.match(line)
        if match:
            names.append(match.group(1))
    return names


# "--hmac INT:value in {SHA1,SHA256,SHA512}=SHA1", "--pin-format TEXT:{ascii,hex}=ascii",
# "--otp-length INT:INT in [6 - 9]=6": the values an option's help line shows.
_VALUE_SET = re.compile(r"^\s+(?:-\w,)?(--[\w-]+) \S*?\{([^}]*)\}")
_NARROW_RANGE = re.compile(r"^\s+(?:-\w,)?(--[\w-]+) \S*?\[(\d+) - (\d+)\]")


def value_sets_of(binary, subcommand):
    """Option long name -> the values its help line shows: a set, or a range of few values."""
    sets = {}
    for line in _section(_help(binary, subcommand), "OPTIONS"):
        if match := _VALUE_SET.match(line):
            sets[match.group(1)] = match.group(2).split(",")
        elif (match := _NARROW_RANGE.match(line)) and int(match.group(3)) - int(match.group(2)) < 10:
            sets[match.group(1)] = [str(n) for n in range(int(match.group(2)), int(match.group(3)) + 1)]
    return sets
