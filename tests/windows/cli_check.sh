#!/usr/bin/env bash
# The Windows command-line tool under Wine against the Linux one, from one table each:
#   - outputs: every file that `trisep.exe` writes for a command equals the Linux tool's for the
#     same command, byte for byte, or else its samples within LIMIT dB (decoded by sox);
#   - errors: both exit with the same status, the file in the way is left as it was, and no
#     temporary file is left behind;
#   - a run killed outright leaves a hidden temporary file that the next run removes, and a
#     run alive keeps its own;
#   - an interruption (SIGINT, which Wine hands to the console's Ctrl-C handlers) leaves no
#     output, no temporary file and no scratch file, and exits 130 as on Linux.
# Prints one line per row; the exit status is the verdict.
# Usage: cli_check.sh WINE TRISEP_EXE LINUX_TRISEP [LIMIT_DB]   (default -120)
set -uo pipefail
wine=$1
exe=$(realpath "$2")
linux=$(realpath "$3")
limit_db=${4:--120}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failed=0
ok() { echo "cli_check: ok: $*"; }
bad() {
    echo "cli_check: FAILED: $*" >&2
    failed=1
}
win() { "$wine" "$exe" "$@"; }

# Inputs made by sox in repeatable mode: 24-bit WAV, 16-bit FLAC at another rate, MP3 and Opus.
sox -V1 -R -n -r 44100 -c 2 -b 24 mix.wav synth 3 sine 440 pluck 220 pinknoise \
    vol 0.4 fade 0.05 3 0.3
sox -V1 -R -n -r 48000 -c 2 -b 16 song.flac synth 2.5 sine 330 square 110 whitenoise \
    vol 0.3 fade 0.1 2.5 0.2
sox -V1 -R -n -r 44100 -c 2 -b 16 -t wav - synth 2 sine 660 pinknoise vol 0.3 |
    lame --quiet -b 128 - beat.mp3
sox -V1 -R -n -r 48000 -c 1 -b 16 -t wav - synth 2 pluck 220 whitenoise vol 0.3 |
    opusenc --quiet --serial 7 - voice.opus

# name | arguments after the command, @ standing for the row's output folder. Both tools run in
# this folder with the same arguments; Wine maps it to a Windows path.
outputs=(
    "split WAV|split mix.wav -o @"
    "split FLAC|split song.flac -o @"
    "split high quality|split --quality high mix.wav -o @"
    "split 16-bit, automatic headroom through scratch files|split --bits 16 mix.wav -o @"
    "split range and naming template|split --start 0.5 --end 2 --name {stem}/{name}.{ext} song.flac -o @"
    "split MP3|split beat.mp3 -o @"
    "split Opus|split voice.opus -o @"
    "render WAV|render mix.wav -o @/out.wav"
    "render FLAC, settings moved|render song.flac -o @/out.flac --sines -6 --mute noise --wet-freq 200 --out-gain -1"
    "render 16-bit WAV, automatic headroom|render mix.wav -o @/out.wav --bits 16 --headroom auto"
    "render to a path from the root (/...), not an option|render $work/mix.wav -o $work/@/out.wav"
)

# Compares two files: "bytes" when equal, "samples" when their audio agrees within the limit.
same_audio() {
    rm -f "$work/cmp.log"
    cmp -s "$1" "$2" && { echo bytes; return 0; }
    case "$1" in *.wav | *.flac | *.aif | *.aiff) ;; *) return 1 ;; esac
    sox -V1 "$1" -e floating-point -b 32 "$work/e.wav" && sox -V1 "$2" -e floating-point -b 32 "$work/a.wav" &&
        /usr/bin/python3 "$here/compare_renders.py" "$work/e.wav" "$work/a.wav" "$limit_db" >"$work/cmp.log" &&
        echo "$(basename "$1"): $(sed "s|^$work/a.wav: ||" "$work/cmp.log")"
}
listing() { (cd "$1" && find . -type f | sort); }

for i in "${!outputs[@]}"; do
    name=${outputs[$i]%%|*}
    args=${outputs[$i]#*|}
    out=out$i
    mkdir -p "linux/$out" "win/$out"
    # shellcheck disable=SC2086
    "$linux" ${args//@/linux/$out} -q >/dev/null 2>"linux.err" || { bad "$name: Linux: $(cat linux.err)"; continue; }
    # shellcheck disable=SC2086
    win ${args//@/win/$out} -q >/dev/null 2>"win.err" || { bad "$name: Windows: $(cat win.err)"; continue; }
    verdicts=()
    mismatch=
    while IFS= read -r file; do
        if ! verdict=$(same_audio "linux/$out/$file" "win/$out/$file"); then
            mismatch="$file: $(cat "$work/cmp.log" 2>/dev/null || echo "not audio, and not equal")"
            break
        fi
        verdicts+=("$verdict")
    done < <(cd "linux/$out" && find . -type f | sort)
    if [ -n "$mismatch" ]; then
        bad "$name: $mismatch"
    elif [ "$(listing "linux/$out")" != "$(listing "win/$out")" ]; then
        bad "$name: other files: $(listing "win/$out" | tr '\n' ' ')"
    else
        inexact=$(printf '%s\n' "${verdicts[@]}" | grep -v '^bytes$' | paste -sd ';' -)
        ok "$name: ${#verdicts[@]} files, $(printf '%s\n' "${verdicts[@]}" | grep -c '^bytes$') byte for byte${inexact:+; $inexact}"
    fi
done

# Standard input to standard output, redirected into a file (its header finished in place).
"$linux" render - -o - -q <mix.wav >linux-stdio.wav 2>linux.err
win render - -o - -q <mix.wav >win-stdio.wav 2>win.err
if cmp -s linux-stdio.wav win-stdio.wav && [ -s win-stdio.wav ]; then
    ok "render - -o - (stdin to stdout): bytes"
else
    bad "render - -o -: $(cat win.err)"
fi

# name | arguments | a file that must not change. Both tools get the same arguments in turn.
mkdir -p taken adir
cp mix.wav taken.wav
cp mix.wav taken/mix.noise.wav
errors=(
    "missing input|split missing.wav -o e1|"
    "unknown option|split --bogus mix.wav -o e2|"
    "value out of range|render mix.wav -o e3.wav --block-size 0|"
    "--json with stdout|render mix.wav -o - --json|"
    "existing output without --force|render mix.wav -o taken.wav|taken.wav"
    "existing stem without --force|split mix.wav -o taken|taken/mix.noise.wav"
    "output is a folder|render mix.wav -o adir|"
    "input is a folder|split adir -o e4|"
)
for row in "${errors[@]}"; do
    IFS='|' read -r name args keep <<<"$row"
    before=$([ -n "$keep" ] && sha256sum <"$keep")
    # shellcheck disable=SC2086
    "$linux" $args -q >/dev/null 2>linux.err
    linux_status=$?
    # shellcheck disable=SC2086
    win $args -q >/dev/null 2>win.err
    win_status=$?
    after=$([ -n "$keep" ] && sha256sum <"$keep")
    leftovers=$(find . -name '.*.part-*' | head -n 3)
    if [ "$win_status" != "$linux_status" ] || [ "$linux_status" = 0 ]; then
        bad "$name: exit $win_status on Windows, $linux_status on Linux: $(head -c 300 win.err)"
    elif [ "$before" != "$after" ] || [ -n "$leftovers" ]; then
        bad "$name: ${keep:-a file} changed or temporary files left: $leftovers"
    else
        ok "$name: exit $win_status on both: $(head -n 1 win.err | head -c 160)"
    fi
done

# name | arguments | exit status: Windows' own spellings of paths that leave the output folder,
# and a device as an output, which the Windows build does not write (Linux has no such paths).
windows_only=(
    "template going up with a backslash|split mix.wav -o w1 --name ..\\{stem}.{ext}|2"
    "template on a drive|split mix.wav -o w2 --name C:{stem}.{ext}|2"
    "template from the drive's root|split mix.wav -o w3 --name \\{stem}.{ext}|2"
    "a device as the output|render mix.wav -o NUL --format wav|1"
)
for row in "${windows_only[@]}"; do
    IFS='|' read -r name args expected <<<"$row"
    touch marker
    # shellcheck disable=SC2086
    win $args -q >/dev/null 2>win.err
    status=$?
    made=$(find . -newer marker -type f ! -name '*.err' | head -n 3)
    if [ "$status" = "$expected" ] && [ -z "$made" ]; then
        ok "$name: exit $status: $(head -n 1 win.err | head -c 160)"
    else
        bad "$name: exit $status (expected $expected), files $made: $(head -c 300 win.err)"
    fi
done

sox -V1 -R -n -r 44100 -c 2 -b 16 long.wav synth 900 pluck 220 pinknoise vol 0.3

# A run whose input stalls on a pipe keeps its hidden temporary file (Windows has no nameless
# files) while a second run writes the same name; killed outright, it leaves that file, which a
# third run writing the name removes. Wine carries out a deletion that another process asked for
# once the file's last handle closes, so a second run that wrongly took the live run's file for a
# killed run's would make it vanish at the kill.
mkdir -p killed
sox -V1 -R -n -r 44100 -c 2 -b 16 short.wav synth 1 sine 440
"$linux" render short.wav -o short-linux.wav -q
{
    head -c 100000 short.wav
    while [ ! -e release ]; do sleep 0.1; done
} | "$wine" "$exe" render - -o killed/out.wav -q >/dev/null 2>&1 &
stalled=$!
for _ in $(seq 300); do
    [ -n "$(find killed -name '.out.wav.part-*')" ] && break
    sleep 0.1
done
sleep 1.5 # the stalled run's file now predates the next run
win render short.wav -o killed/out.wav -q 2>win.err
second=$?
kill -KILL "$stalled"
touch release # ends the feeding side too: wait waits for the whole pipeline
wait "$stalled" 2>/dev/null
left_by_kill=$(find killed -name '.out.wav.part-*' | wc -l)
win render short.wav -o killed/out.wav --force -q 2>win.err
third=$?
if [ "$second" = 0 ] && [ "$left_by_kill" = 1 ] && [ "$third" = 0 ] &&
    [ "$(find killed -type f)" = killed/out.wav ] && cmp -s killed/out.wav short-linux.wav; then
    ok "killed run: its hidden file kept while it lived, removed by the next run after the kill"
else
    bad "killed run: second run exit $second, $left_by_kill hidden files after the kill, third run exit $third ($(head -c 200 win.err)); files: $(find killed -type f | tr '\n' ' ')"
fi

# Ctrl-C: SIGINT to Wine's process, as a terminal sends it, runs the tool's console handler.
mkdir -p interrupted
"$wine" "$exe" split --quality high -q long.wav -o interrupted >/dev/null 2>win.err &
pid=$!
for _ in $(seq 300); do
    [ -n "$(find interrupted -name '.*.part-*' | head -n 1)" ] && break
    sleep 0.1
done
had_temporary=$(find interrupted -name '.*.part-*' | wc -l)
kill -INT "$pid"
wait "$pid"
status=$?
sleep 1
left=$(find interrupted -type f | wc -l)
if [ "$had_temporary" -gt 0 ] && [ "$left" = 0 ] && [ "$status" = 130 ]; then
    ok "Ctrl-C: $had_temporary temporary outputs removed, exit status $status"
else
    bad "Ctrl-C: $had_temporary temporary outputs seen, $left files left, exit status $status"
fi

exit "$failed"
