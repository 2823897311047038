#!/usr/bin/env bash
# Checks the trisep(1) manual page against the tool: it renders without groff warnings, names the
# tool's version, and documents every command and every option that `trisep --help` and
# `trisep COMMAND --help` list.
# Usage: man_page_check.sh <trisep binary> <trisep.1>
set -euo pipefail
trisep=$1
page=$2
fail() {
    echo "man_page_check: $*" >&2
    exit 1
}
command -v man >/dev/null || fail "man is missing (scripts/setup installs man-db)"

# The C locale renders \- as a plain hyphen, so options read as typed.
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
text=$(LC_ALL=C MANWIDTH=100 man --warnings -l -P cat "$page" 2>"$errors") || fail "man -l failed"
[ ! -s "$errors" ] || fail "groff warns: $(cat "$errors")"
for section in NAME SYNOPSIS DESCRIPTION COMMANDS OPTIONS 'EXIT STATUS' EXAMPLES; do
    grep -qx "$section" <<<"$text" || fail "no $section section"
done

version=$("$trisep" --version)
grep -qF "$version" <<<"$(tail -n 1 <<<"$text")" || fail "the page's footer does not name '$version'"

# Options as CLI11 lists them: lines of the options table start with an option, "-j,--jobs" or
# "--force", followed by the value's type and the description.
documented() { grep -qE -- "(^|[^a-z-])$1([^a-z-]|\$)" <<<"$text"; }
commands=$("$trisep" --help | awk '/^Subcommands:/ { s = 1; next } s && /^  [^ ]/ { print $1 }')
[ -n "$commands" ] || fail "trisep --help lists no commands"
missing=()
for command in $commands; do
    documented "trisep $command" || missing+=("command $command")
    options=$("$trisep" "$command" --help |
        awk '/^Options:/ { s = 1; next } /^[A-Z]/ { s = 0 } s && /^  -/ { print $1 }' |
        tr ',' '\n' | grep -E '^--?[a-z]')
    [ -n "$options" ] || fail "trisep $command --help lists no options"
    for option in $options; do
        documented "$option" || missing+=("$command $option")
    done
done
[ ${#missing[@]} -eq 0 ] || fail "not in the manual page: ${missing[*]}"
echo "man_page_check: ok ($(wc -w <<<"$commands") commands)"
