# Runs the named parts of a long check and keeps count of them, so that the last lines of a log
# give each part's time and count the parts that ran, passed, failed and were skipped. Sourced by
# .ci/run and scripts/reliability. The outermost script that sources it owns the count (in the
# file TRISEP_PARTS_FILE, which it exports) and prints the summary when it exits, however it exits;
# a nested script's parts are counted with its caller's.
# TRISEP_TIME_BUDGET_END (seconds since the epoch), when set, is the moment after which no further
# part is started: such a part is reported as skipped, never as passed.
# Set parts_label (the prefix of every line) before sourcing.

parts_label=${parts_label:-parts}
if [ -z "${TRISEP_PARTS_FILE:-}" ]; then
    TRISEP_PARTS_FILE=$(mktemp)
    export TRISEP_PARTS_FILE
    parts_began=$(date +%s)
    trap 'parts_at_exit; parts_summary; rm -f "$TRISEP_PARTS_FILE"' EXIT
fi

# Called first when the outermost script exits, however it exits; the script may redefine it (to
# stop work it left running in the background, say).
parts_at_exit() { :; }

# CPU seconds (user + system) used so far by this shell's finished children, into parts_cpu_now:
# on a shared machine a steadier measure of a part's cost than its wall time. (`times` must run in
# this shell, not in a command substitution's subshell, which has no children of its own.)
# A file of its own per call, so that a shell running beside the parts may call it too.
parts_cpu()
{
    local file
    file=$(mktemp)
    times >"$file"
    parts_cpu_now=$(awk 'NR == 2 {
        split($1, u, /[ms]/); split($2, s, /[ms]/)
        printf "%d", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$file")
    rm -f "$file"
}

# A part's command that is a shell function sets parts_stopped=yes when its own time guard stopped
# it: the part is then counted as skipped. (A variable, not an exit status: a command that fails
# with timeout's status for a hang of its own must still count as failed.)
parts_stopped=

# part NAME COMMAND...: runs COMMAND unless the budget is spent. Returns COMMAND's status, so that
# under set -e a failure stops the caller, after it is counted.
part()
{
    local name=$1
    shift
    if [ -n "${TRISEP_TIME_BUDGET_END:-}" ] && [ "$(date +%s)" -ge "$TRISEP_TIME_BUDGET_END" ]; then
        echo "$parts_label: $name skipped: the time budget is spent"
        printf 'skipped\t-\t-\t%s\n' "$name" >>"$TRISEP_PARTS_FILE"
        return 0
    fi
    local begin=$SECONDS cpu status=0
    parts_cpu
    cpu=$parts_cpu_now
    echo "$parts_label: $name"
    parts_stopped=
    "$@" || status=$?
    local verdict=passed
    if [ -n "$parts_stopped" ]; then
        # Stopped by its own time guard: not a fault of the code, and not a pass either.
        verdict=skipped
        status=0
    elif [ "$status" -ne 0 ]; then
        verdict=failed
    fi
    parts_cpu
    cpu=$((parts_cpu_now - cpu))
    printf '%s\t%s\t%s\t%s\n' "$verdict" "$((SECONDS - begin))" "$cpu" "$name" >>"$TRISEP_PARTS_FILE"
    echo "$parts_label: $name $verdict in $((SECONDS - begin)) s ($cpu s of CPU)"
    return "$status"
}

parts_summary()
{
    count() { awk -F '\t' -v v="$1" '$1 == v' "$TRISEP_PARTS_FILE" | wc -l; }
    awk -F '\t' -v label="$parts_label" \
        '{ printf "%s:   %-7s %5s s wall %6s s CPU  %s\n", label, $1, $2, $3, $4 }' "$TRISEP_PARTS_FILE"
    echo "$parts_label: $(($(date +%s) - parts_began)) s in all;" \
        "$(($(count passed) + $(count failed))) parts ran: $(count passed) passed," \
        "$(count failed) failed, $(count skipped) skipped"
}
