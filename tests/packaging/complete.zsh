# zsh -f complete.zsh FOLDER LINE
# Loads the completion functions in FOLDER under compinit in an interactive zsh on a
# pseudo-terminal, types LINE and a tab, and prints the candidates the completion offers, one a
# line.
zmodload zsh/zpty
zpty shell zsh -f -i
zpty -w shell "fpath=(${(q)1} \$fpath); PROMPT=; autoload -Uz compinit; compinit -u -D"
zpty -w shell 'bindkey "^I" complete-word'
# Every candidate passes through compadd; the marker is split so that the typed line, which the
# terminal echoes, does not hold it.
zpty -w shell 'compadd() { if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then builtin compadd "$@"; return; fi; local -a hits; builtin compadd -A hits "$@"; (( $#hits )) && print -rl -- "CAND""IDATE:"${^hits} }'
zpty -w shell 'comppostfuncs=(finish); finish() { print -r -- COMPLETION"-"DONE; exit }'
zpty -n -w shell "$2"$'\t'
local out
zpty -r shell out '*COMPLETION-DONE*'
zpty -d shell
print -r -- "${out//$'\r'/}" | sed -n 's/.*CANDIDATE://p'
print -r -- "$out" | grep -a 'comparguments\|_arguments:\|command not found' >&2 || true
