"""Completion as each shell runs it: bash through bash-completion, zsh under compinit on a
pseudo-terminal, fish through `complete -C`. Each gives the sorted candidates for a line,
completed at its end, in the scratch folder with the stand-in program first on the PATH."""
import os
import pathlib
import subprocess
import tempfile

BASH_COMPLETION = "/usr/share/bash-completion/bash_completion"
ZSH_COMPLETE = pathlib.Path(__file__).with_name("complete.zsh")

# Completes COMP_LINE at its end with the function the file registered for quenlix-key and
# prints the candidates, one a line.
BASH_COMPLETE = r'''
source "$1" || exit 1
source "$2" || exit 1
COMP_LINE=$3
COMP_POINT=${#COMP_LINE}
read -ra COMP_WORDS <<<"$COMP_LINE"
[[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
function=$(complete -p quenlix-key | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
"$function" quenlix-key "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}"
'''


def _run(command, scratch):
    env = dict(os.environ, PATH=f"{scratch / 'bin'}:{os.environ['PATH']}")
    result = subprocess.run(command, capture_output=True, text=True, cwd=scratch, env=env,
                            check=True, timeout=60)
    assert not result.stderr, result.stderr
    # Folders end in "/" in zsh and fish; fish adds a tab and the help.
    return sorted({line.split("\t")[0].rstrip("/") for line in result.stdout.split("\n") if line})


def bash(completion, scratch, line):
    return _run(["bash", "--norc", "--noprofile", "-c", BASH_COMPLETE, "_", BASH_COMPLETION,
                 str(completion), line], scratch)


def zsh(completion, scratch, line):
    # compinit finds _quenlix-key in a folder of the function path, outside the scratch folder
    # whose files are candidates.
    with tempfile.TemporaryDirectory() as folder:
        (pathlib.Path(folder) / "_quenlix-key").write_text(completion.read_text())
        offered = _run(["zsh", "-f", str(ZSH_COMPLETE), folder, line], scratch)
    # zsh gives the candidates as they go onto the line, blanks escaped.
    return [candidate.replace("\\ ", " ") for candidate in offered]


def fish(completion, scratch, line):
    script = 'source $argv[1]; and complete -C $argv[2]'
    return _run(["fish", "--no-config", "-c", script, str(completion), line], scratch)
