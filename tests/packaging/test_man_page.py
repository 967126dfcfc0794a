"""The man page names every subcommand and option --help lists, in the subcommand's section, and
lists each subcommand's actions as the "Exactly 1 option" message of the program names them,
so that neither can drift from the program."""
import gzip
import re
import subprocess

from help_options import options_of, subcommands

_ACTIONS = re.compile(r"Exactly 1 option from \[([^]]*)\] is required")


def _page_text(man_page):
    raw = man_page.read_bytes()
    text = gzip.decompress(raw).decode() if raw[:2] == b"\x1f\x8b" else raw.decode()
    # Without the font changes, so that \fB\-h\fR reads -h.
    return re.sub(r"\\f[BIRP]", "", text.replace("\\-", "-"))


def _page_sections(text):
    """Text of each ".SS name" subsection of the page."""
    sections = {}
    for part in re.split(r"^\.SS ", text, flags=re.M)[1:]:
        name, _, body = part.partition("\n")
        sections[name.strip()] = body
    return sections


def _mentions(text, option):
    return re.search(r"(?<![\w-])" + re.escape(option) + r"(?![\w-])", text) is not None


def _actions(binary, subcommand):
    """The actions the program names when none is given; none for a subcommand without."""
    result = subprocess.run([str(binary), subcommand], capture_output=True, text=True,
                            timeout=60)
    match = _ACTIONS.search(result.stderr)
    return match.group(1).split(",") if match else []


def _page_actions(section):
    """The names of the ".BR --name ," lines after "Actions:"."""
    lines = section.split("Actions:\n", 1)
    if len(lines) < 2:
        return []
    names = []
    for line in lines[1].splitlines():
        match = re.match(r"\.BR (\S+) [.,]$", line)
        if not match:
            break
        names.append(match.group(1))
    return names


def test_page_names_every_option_and_action(binary, man_page):
    text = _page_text(man_page)
    sections = _page_sections(text)
    missing = [f"(root) {option}" for option in options_of(binary) if not _mentions(text, option)]
    names = subcommands(binary)
    assert {"info", "list", "fido", "totp", "hotp", "piv"} <= set(names)
    for subcommand in names:
        section = sections.get(subcommand, "")
        for option in options_of(binary, subcommand):
            if not _mentions(section, option):
                missing.append(f"{subcommand}: {option}")
        if _page_actions(section) != _actions(binary, subcommand):
            missing.append(f"{subcommand}: actions {_page_actions(section)}, the program names "
                           f"{_actions(binary, subcommand)}")
    assert not missing, "missing:\n" + "\n".join(missing)
