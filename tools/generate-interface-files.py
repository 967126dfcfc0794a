#!/usr/bin/env python3
"""Writes the bash, zsh and fish completions and the man page's generated lists from the
description of the command line that quenlix-key-describe prints. Nothing here names an
option: what each one offers comes from the description.

    generate-interface-files.py DESCRIPTION.json MAN_PAGE_IN MAN_PAGE_OUT COMPLETION_DIR
"""
import json
import pathlib
import sys

PROGRAM = "quenlix-key"
# A roff comment line "{MARK} KIND [SUBCOMMAND]" in the man page is replaced by a list.
MARK = '.\\" generated:'


def long_name(option):
    return option["name"]


def short_names(option):
    return [name for name in option["names"] if not name.startswith("--")]


def values(option):
    return option.get("values") or []


def kind(option):
    return option.get("names_value")


def prefixes(option):
    """The starts of a value that the user types on from, such as "DNS:"."""
    return option.get("value_prefixes") or []


# ---------------------------------------------------------------------------- man page

def roff(text):
    return text.replace("\\", "\\e").replace("-", "\\-")


def action_list(subcommand):
    actions = subcommand["actions"]
    if not actions:
        return []
    lines = ["Actions:"]
    for index, action in enumerate(actions):
        lines.append(f".BR {roff(action)} {'.' if index == len(actions) - 1 else ','}")
    return lines


def option_summary(subcommand):
    options = subcommand["options"]
    lines = ["Options:"]
    for index, option in enumerate(options):
        names = ", ".join(f"\\fB{roff(name)}\\fR" for name in option["names"])
        if option["takes_value"]:
            names += f" \\fI{roff(option['value_name'])}\\fR"
            if option.get("repeatable"):
                names += " ..."
        lines.append(names + ("." if index == len(options) - 1 else ","))
    return lines


def secret_list(description):
    with_secrets = []
    for subcommand in description["subcommands"]:
        names = [(short_names(option) or [long_name(option)])[0]
                 for option in subcommand["options"] if kind(option) == "secret"]
        if names:
            with_secrets.append((subcommand["name"], names))
    lines = []
    for index, (name, names) in enumerate(with_secrets):
        lines.append(f".RB ( {name}" if index == 0 else f".B {name}")
        end = ")" if index == len(with_secrets) - 1 else ";"
        lines.append(".BR " + ' ", " '.join(roff(n) for n in names) + f" {end}")
    return lines


def man_page(description, page):
    subcommands = {sub["name"]: sub for sub in description["subcommands"]}
    out = []
    for line in page.splitlines():
        if not line.startswith(MARK):
            out.append(line)
            continue
        words = line[len(MARK):].split()
        if words[0] == "summary":
            subcommand = subcommands[words[1]]
            out += action_list(subcommand)
            out.append(".PP")
            out += option_summary(subcommand)
            out.append(".PP")
        elif words[0] == "secrets":
            out += secret_list(description)
        else:
            raise SystemExit(f"unknown generated list: {line}")
    return "\n".join(out) + "\n"


# ---------------------------------------------------------------------------- bash

def shell_words(words):
    return " ".join(words)


def bash_completion(description):
    subcommands = description["subcommands"]
    names = [sub["name"] for sub in subcommands]
    root_options = [name for option in description["options"] for name in option["names"]]
    out = [
        f"# bash completion for {PROGRAM}                          -*- shell-script -*-",
        "# Generated at build time from the program's own description of its command line",
        "# (quenlix-key-describe); edit the commands, not this file.",
        "",
        "_quenlix_key_options()",
        "{",
        "    case $1 in",
    ]
    for sub in subcommands:
        words = [name for option in sub["options"] for name in option["names"]]
        out.append(f"        {sub['name']}) echo \"{shell_words(words)}\" ;;")
    out += ["    esac", "}", ""]
    out.append(BASH_HELPERS)
    out += [
        "_quenlix_key()",
        "{",
        "    local cur prev words cword",
        "    _init_completion || return",
        "",
        '    local subcommand="" i',
        "    for ((i = 1; i < cword; i++)); do",
        "        case ${words[i]} in",
        f"            {' | '.join(names)})",
        "                subcommand=${words[i]}",
        "                break",
        "                ;;",
        "        esac",
        "    done",
        "",
        '    if [[ -z $subcommand ]]; then',
        '        if [[ $cur == -* ]]; then',
        f'            COMPREPLY=($(compgen -W "{shell_words(root_options)}" -- "$cur"))',
        "        else",
        f'            COMPREPLY=($(compgen -W "{shell_words(names)}" -- "$cur"))',
        "        fi",
        "        return",
        "    fi",
        "",
        "    case $subcommand:$prev in",
    ]
    for sub in subcommands:
        for option in sub["options"]:
            if not option["takes_value"]:
                continue
            pattern = " | ".join(f"{sub['name']}:{name}" for name in option["names"])
            out.append(f"        {pattern})")
            out += ["            " + line for line in bash_value(option)]
            out += ["            return", "            ;;"]
    out += [
        "    esac",
        "",
        '    COMPREPLY=($(compgen -W "$(_quenlix_key_options "$subcommand")" -- "$cur"))',
        "} &&",
        f"    complete -F _quenlix_key {PROGRAM}",
        "",
        "# ex: filetype=sh",
    ]
    return "\n".join(out) + "\n"


def bash_value(option):
    if kind(option) == "secret":
        # "-" has the secret prompted for or read from standard input.
        return ['COMPREPLY=($(compgen -W "-" -- "$cur"))']
    if kind(option) == "file":
        return ["_filedir"]
    if kind(option) == "reader":
        return ['_quenlix_key_listed "${words[0]}" -r']
    if kind(option) == "fido-path":
        return ['_quenlix_key_listed "${words[0]}" -f']
    if kind(option) == "serial":
        return ['_quenlix_key_serials "${words[0]}"']
    if values(option):
        return [f'COMPREPLY=($(compgen -W "{shell_words(values(option))}" -- "$cur"))']
    if prefixes(option):
        return [f'COMPREPLY=($(compgen -W "{shell_words(prefixes(option))}" -- "$cur"))',
                "compopt -o nospace 2>/dev/null"]
    return ["# Free text: nothing to offer."]


BASH_HELPERS = r'''# The serial numbers `list --serials` prints (after the tab of each line) that begin with the
# word being completed.
_quenlix_key_serials()
{
    local program=$1 reader serial
    while IFS=$'\t' read -r reader serial; do
        [[ -n $serial && $serial == "$cur"* ]] && COMPREPLY+=("$serial")
    done < <("$program" list --serials 2>/dev/null)
}

# Lines the program prints below the heading of `list -r` or `list -f`, which match the
# word being completed; readline quotes them (-o filenames), as reader names hold blanks.
_quenlix_key_listed()
{
    local program=$1 flag=$2 typed line heading=1
    typed=$(dequote "$cur")
    while IFS= read -r line; do
        if ((heading)); then
            heading=0
            continue
        fi
        [[ -n $line && $line == "$typed"* ]] && COMPREPLY+=("$line")
    done < <("$program" list "$flag" 2>/dev/null)
    compopt -o filenames 2>/dev/null
}
'''


# ---------------------------------------------------------------------------- zsh

def zsh_quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


def zsh_help(text):
    # Inside the brackets of an _arguments spec.
    first = text.split(". ")[0]
    for char in "\\[]:":
        first = first.replace(char, "\\" + char)
    return first


def zsh_action(option):
    if kind(option) == "secret":
        return "(-)"
    if kind(option) == "file":
        return "_files"
    if kind(option) == "reader":
        return "_quenlix_key_listed -r"
    if kind(option) == "fido-path":
        return "_quenlix_key_listed -f"
    if kind(option) == "serial":
        return "_quenlix_key_serials"
    if values(option):
        return "(" + " ".join(values(option)) + ")"
    if prefixes(option):
        # No space after the prefix; colons escaped, as they end the spec's fields.
        words = " ".join(prefix.replace(":", "\\:") for prefix in prefixes(option))
        return "{compadd -S '' -- " + words + "}"
    return " "


def zsh_specs(options):
    specs = []
    for option in options:
        help_text = zsh_help(option["help"])
        names = option["names"]
        repeat = "*" if option.get("repeatable") else ""
        value = ""
        if option["takes_value"]:
            value = f":{option['value_name'].lower()}:{zsh_action(option)}"
        if len(names) == 1:
            specs.append(zsh_quote(f"{repeat}{names[0]}[{help_text}]{value}"))
            continue
        # Either name, once.
        for name in names:
            specs.append(zsh_quote(f"({' '.join(names)}){name}[{help_text}]{value}"))
    return specs


def zsh_completion(description):
    out = [
        f"#compdef {PROGRAM}",
        "# zsh completion for quenlix-key, generated at build time from the program's own",
        "# description of its command line (quenlix-key-describe); edit the commands, not this file.",
        "",
        "# Lines below the heading of `list -r` or `list -f` of the program being completed;",
        "# _arguments puts its compadd options before the flag, the last argument.",
        "_quenlix_key_listed() {",
        "  local -a listed",
        "  listed=(${(f)\"$(_call_program listed $quenlix_key_program list ${@[-1]} 2>/dev/null)\"})",
        "  compadd \"${@[1,-2]}\" -- ${listed[2,-1]}",
        "}",
        "",
        "# The serial numbers `list --serials` prints after the tab of each line.",
        "_quenlix_key_serials() {",
        "  local -a serials lines",
        "  local line",
        "  lines=(${(f)\"$(_call_program serials $quenlix_key_program list --serials 2>/dev/null)\"})",
        "  for line in $lines; do",
        "    [[ $line == *$'\\t'?* ]] && serials+=(${line#*$'\\t'})",
        "  done",
        "  compadd \"$@\" -- $serials",
        "}",
        "",
        "_quenlix_key() {",
        "  # The words are shifted below the subcommand; the helpers ask the program named here.",
        "  local quenlix_key_program=$words[1]",
        "  local curcontext=$curcontext state line",
        "  typeset -A opt_args",
        "  _arguments -C \\",
    ]
    out += ["    " + spec + " \\" for spec in zsh_specs(description["options"])]
    out += ["    '1:subcommand:->subcommand' \\", "    '*::option:->option' && return", "",
            "  case $state in", "    subcommand)", "      local -a subcommands", "      subcommands=("]
    for sub in description["subcommands"]:
        described = sub["description"].replace(":", "\\:")
        out.append("        " + zsh_quote(f"{sub['name']}:{described}"))
    out += ["      )", "      _describe -t subcommands subcommand subcommands", "      ;;",
            "    option)", "      case $words[1] in"]
    for sub in description["subcommands"]:
        out.append(f"        {sub['name']})")
        out.append("          _arguments \\")
        out += ["            " + spec + " \\" for spec in zsh_specs(sub["options"])]
        out[-1] = out[-1][:-2]
        out.append("          ;;")
    out += ["      esac", "      ;;", "  esac", "}", "", '_quenlix_key "$@"']
    return "\n".join(out) + "\n"


# ---------------------------------------------------------------------------- fish

def fish_quote(text):
    return "'" + text.replace("\\", "\\\\").replace("'", "\\'") + "'"


def fish_completion(description):
    names = [sub["name"] for sub in description["subcommands"]]
    out = [
        "# fish completion for quenlix-key, generated at build time from the program's own",
        "# description of its command line (quenlix-key-describe); edit the commands, not this file.",
        "",
        "# Lines below the heading of `list -r` or `list -f`.",
        "function __quenlix_key_listed",
        "    quenlix-key list $argv[1] 2>/dev/null | tail -n +2",
        "end",
        "",
        "# The serial numbers `list --serials` prints after the tab of each line.",
        "function __quenlix_key_serials",
        "    quenlix-key list --serials 2>/dev/null | string split -f 2 \\t | string match -r '.+'",
        "end",
        "",
        f"complete -c {PROGRAM} -f",
    ]
    for option in description["options"]:
        out.append(f"complete -c {PROGRAM} -n __fish_use_subcommand " + fish_option(option))
    for sub in description["subcommands"]:
        out.append(f"complete -c {PROGRAM} -n '__fish_use_subcommand' -f -a {sub['name']} "
                   f"-d {fish_quote(sub['description'])}")
    for sub in description["subcommands"]:
        condition = fish_quote(f"__fish_seen_subcommand_from {sub['name']}")
        for option in sub["options"]:
            out.append(f"complete -c {PROGRAM} -n {condition} " + fish_option(option))
    return "\n".join(out) + "\n"


def fish_option(option):
    parts = []
    for name in option["names"]:
        parts.append(f"-l {name[2:]}" if name.startswith("--") else f"-s {name[1:]}")
    if not option["takes_value"]:
        parts.append("-f")
    elif kind(option) == "file":
        parts.append("-r -F")
    else:
        # A value, and no file names among its candidates.
        parts.append("-x")
        if kind(option) == "secret":
            parts.append("-a -")
        elif kind(option) == "reader":
            parts.append("-a '(__quenlix_key_listed -r)'")
        elif kind(option) == "fido-path":
            parts.append("-a '(__quenlix_key_listed -f)'")
        elif kind(option) == "serial":
            parts.append("-a '(__quenlix_key_serials)'")
        elif values(option):
            parts.append("-a " + fish_quote(" ".join(values(option))))
        elif prefixes(option):
            parts.append("-a " + fish_quote(" ".join(prefixes(option))))
    parts.append("-d " + fish_quote(option["help"].split(". ")[0]))
    return " ".join(parts)


def main():
    description_file, page_in, page_out, completion_dir = sys.argv[1:]
    description = json.loads(pathlib.Path(description_file).read_text())
    pathlib.Path(page_out).write_text(man_page(description, pathlib.Path(page_in).read_text()))
    folder = pathlib.Path(completion_dir)
    folder.mkdir(parents=True, exist_ok=True)
    (folder / PROGRAM).write_text(bash_completion(description))
    (folder / f"_{PROGRAM}").write_text(zsh_completion(description))
    (folder / f"{PROGRAM}.fish").write_text(fish_completion(description))


if __name__ == "__main__":
    main()
