#!/usr/bin/env bash
# Checks docs/cli.md against the tool: every command that `trisep --help` lists has a section
# headed "## `trisep COMMAND`", and that section names every option that `trisep COMMAND --help`
# lists (an option documented only under another command does not count).
# Usage: cli_doc_check.sh <trisep binary> <docs/cli.md>
set -euo pipefail
trisep=$1
doc=$2
fail() {
    echo "cli_doc_check: $*" >&2
    exit 1
}
[ -s "$doc" ] || fail "$doc is missing or empty"

commands=$("$trisep" --help | awk '/^Subcommands:/ { s = 1; next } s && /^  [^ ]/ { print $1 }')
[ -n "$commands" ] || fail "trisep --help lists no commands"
missing=()
for command in $commands; do
    # The command's section: from its heading to the next heading of the same level.
    section=$(awk -v h="## \`trisep $command\`" '$0 == h { s = 1; next } /^## / { s = 0 } s' "$doc")
    if [ -z "$section" ]; then
        missing+=("section '## \`trisep $command\`'")
        continue
    fi
    # Options as CLI11 lists them, as in man_page_check.sh.
    options=$("$trisep" "$command" --help |
        awk '/^Options:/ { s = 1; next } /^[A-Z]/ { s = 0 } s && /^  -/ { print $1 }' |
        tr ',' '\n' | grep -E '^--?[a-z]')
    [ -n "$options" ] || fail "trisep $command --help lists no options"
    for option in $options; do
        # As written in the text: `--json`, `-o`, `--format wav|...`; not a longer option that
        # starts with it (--end is not --endless).
        grep -qE -- "\`$option([ \`]|\$)" <<<"$section" || missing+=("$command $option")
    done
done
[ ${#missing[@]} -eq 0 ] || fail "not in $doc: ${missing[*]}"
echo "cli_doc_check: ok ($(wc -w <<<"$commands") commands)"
