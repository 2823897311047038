#!/usr/bin/env bash
# Checks the bash completion against the tool: for every command that `trisep --help` lists,
# completing "trisep COMMAND -" offers exactly the options that `trisep COMMAND --help` shows, and
# completing "trisep " offers every command.
# Usage: completion_check.sh <trisep binary> <completion script>
set -euo pipefail
trisep=$1
script=$2
fail() {
    echo "completion_check: $*" >&2
    exit 1
}
shopt -s extglob
# shellcheck disable=SC1090
source "$script"
complete_words() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _trisep
    printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort -u
}

commands=$("$trisep" --help | awk '/^Subcommands:/ { s = 1; next } s && /^  [^ ]/ { print $1 }')
[ -n "$commands" ] || fail "trisep --help lists no commands"
offered=$(complete_words trisep "")
for command in $commands; do
    grep -qx "$command" <<<"$offered" || fail "'trisep ' does not offer $command"
    expected=$("$trisep" "$command" --help |
        awk '/^Options:/ { s = 1; next } /^[A-Z]/ { s = 0 } s && /^  -/ { print $1 }' |
        tr ',' '\n' | grep -E '^--?[a-z]' | LC_ALL=C sort -u)
    got=$(complete_words trisep "$command" -)
    [ "$got" = "$expected" ] || fail "trisep $command: completion and --help differ (< --help, > completion):
$(diff <(echo "$expected") <(echo "$got") || true)"
done

# The formats: --format offers what render's help lists, and an input argument offers the audio
# files the tool reads (any case), pictures for plot, folders, and nothing else.
listed=$("$trisep" render --help | tr -s ' \n' ' ' | sed -n 's/.*Output file format: \([^(]*\) (default.*/\1/p' |
    sed 's/,//g; s/ or / /' | tr ' ' '\n' | LC_ALL=C sort -u)
[ -n "$listed" ] || fail "render --help lists no formats"
offered=$(complete_words trisep render --format "")
[ "$offered" = "$listed" ] || fail "--format offers '$offered', --help lists '$listed'"
files=$(mktemp -d)
trap 'rm -rf "$files"' EXIT
touch "$files"/{a.wav,b.FLAC,c.aif,d.aifc,e.ogg,f.mp3,g.opus,h.png,i.txt,j.wave,k.OPUS}
mkdir "$files/sub"
offered=$(cd "$files" && complete_words trisep split "" | tr '\n' ' ')
expected="a.wav b.FLAC c.aif d.aifc e.ogg f.mp3 g.opus h.png j.wave k.OPUS sub "
[ "$offered" = "$expected" ] || fail "an input offers '$offered', expected '$expected'"
echo "completion_check: ok ($(wc -w <<<"$commands") commands)"
