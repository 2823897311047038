#!/usr/bin/env bash
# Runs the output table check with the tool, and sox that makes its inputs, on emulated x86-64 CPUs
# of every vector level below this machine's: the recorded table must hold on all of them, as the
# libraries that choose code by CPU at run time (FFTW, libmpg123, libm, libFLAC, the separator's
# own AVX2 medians) would otherwise make a machine-dependent output, and a developer on another
# CPU would find the suite failing. qemu's user-mode emulator reports the chosen model's CPUID, so
# each library takes the path it would take on that CPU. Each level runs the whole table (about
# three minutes a level on an idle 2-core machine: emulation is slow).
# Usage: cpu_levels_check.sh <trisep binary> <expected table> [LEVEL...]
set -euo pipefail
trisep=$(realpath "$1")
table=$(realpath "$2")
shift 2
here=$(cd "$(dirname "$0")" && pwd)
command -v qemu-x86_64 >/dev/null || {
    echo "cpu_levels_check: qemu-x86_64 is missing (Debian package qemu-user; scripts/setup)" >&2
    exit 1
}

# The oldest x86-64 (SSE2), before AVX (SSE4.2), AVX without FMA, AVX2 with FMA. The features
# qemu cannot emulate are taken off, so that it warns of nothing on stderr, which the table holds.
declare -A models=(
    [sse2]=qemu64
    [sse4.2]=Nehalem
    [avx]=SandyBridge,-x2apic,-tsc-deadline
    [avx2]=Haswell-noTSX,-x2apic,-tsc-deadline,-pcid,-invpcid
)
levels=("$@")
[ ${#levels[@]} -gt 0 ] || levels=(sse2 sse4.2 avx avx2)

bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
status=0
for level in "${levels[@]}"; do
    model=${models[$level]:-}
    [ -n "$model" ] || { echo "cpu_levels_check: unknown level '$level'" >&2; exit 2; }
    printf '#!/bin/sh\nexec qemu-x86_64 -cpu %s %s "$@"\n' "$model" "$trisep" >"$bin/trisep"
    # sox emulated where it synthesises the inputs (-n); its decoding of the outputs for their
    # hashes is lossless integer work, and emulating it would only double the time.
    printf '#!/bin/sh\ncase " $* " in *" -n "*) exec qemu-x86_64 -cpu %s %s "$@" ;; esac\nexec %s "$@"\n' \
        "$model" "$(command -v sox)" "$(command -v sox)" >"$bin/sox"
    chmod +x "$bin/trisep" "$bin/sox"
    echo "cpu_levels_check: $level ($model)"
    if ! PATH="$bin:$PATH" bash "$here/output_table_check.sh" "$bin/trisep" "$table"; then
        echo "cpu_levels_check: the outputs on an emulated $level CPU differ from the table" >&2
        status=1
    fi
done
exit $status
