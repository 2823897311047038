#!/usr/bin/env bash
# Runs the tool over a fixed table of inputs and commands and compares the sha256 of every output
# with the table recorded in output-table.sha256: any change to what split, render, plot or demo
# write, by a single bit, fails here. The lossless inputs are made by sox in repeatable mode. The
# lossy ones are kept in inputs/: an encoder's output may depend on the CPU it runs on (opusenc's
# did: the same command made another file on an Intel machine than on an AMD one), while their
# decoding is the same on every x86-64 CPU (the tool pins libmpg123's decoder). Every row holds on
# any x86-64 CPU: cpu_levels_check.sh runs this check on emulated older ones.
# Usage: output_table_check.sh <trisep binary> <expected table> [--update]
# --update writes the table instead of checking it (only for a change meant to alter outputs).
set -euo pipefail
trisep=$(realpath "$1")
table=$(realpath "$2")
inputs=$(cd "$(dirname "$0")" && pwd)/inputs
update=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Inputs: partials, plucks and noise, stereo and mono, at three rates and in every input format.
sox -V1 -R -n -r 44100 -c 2 -b 24 mix.wav synth 3 sine 440 pluck 220 pinknoise \
    vol 0.4 fade 0.05 3 0.3
sox -V1 -R -n -r 48000 -c 2 -b 16 song.flac synth 2.5 sine 330 square 110 whitenoise \
    vol 0.3 fade 0.1 2.5 0.2
sox -V1 -R -n -r 44100 -c 1 -b 16 --comment "TITLE=Song" tagged.flac synth 2 pluck 440 vol 0.5
sox -V1 -R -n -r 96000 -c 1 -b 32 -e floating-point hi.wav synth 1.5 sine 1000 pinknoise vol 0.5
sox -V1 -R -n -r 44100 -c 1 -b 16 hot.wav synth 2 square 200 pluck 100 vol 0.99 gain 9
# Made once by:
#   sox -V1 -R -n -r 44100 -c 1 mono.ogg synth 2 sine 550 pluck 330 vol 0.5
#   sox -V1 -R -n -r 44100 -c 2 -b 16 -t wav - synth 2 sine 660 pinknoise vol 0.3 |
#       lame --quiet -b 128 - beat.mp3
#   sox -V1 -R -n -r 48000 -c 1 -b 16 -t wav - synth 2 pluck 220 whitenoise vol 0.3 |
#       opusenc --quiet --serial 7 - voice.opus
cp "$inputs/mono.ogg" "$inputs/beat.mp3" "$inputs/voice.opus" .

# What the tool says on stderr (warnings, with this run's folder replaced) is an output too.
mkdir -p render plot
t() { "$trisep" "$@" -q --force 2>>messages.raw >/dev/null; }
t split mix.wav -o split/rt
t split --quality high mix.wav -o split/hq
t split song.flac tagged.flac mono.ogg beat.mp3 voice.opus hi.wav -o split/formats
t split --quality high song.flac mono.ogg voice.opus hi.wav -o split/formats-hq
t split - -o split/stdin <mix.wav
t split --quality high - -o split/stdin-hq <mix.wav
t split --stems sines,noise --name '{stem}/{name}.{ext}' mix.wav -o split/named
t split --start 0.5 --end 2.1 mix.wav -o split/range
t split --quality high --start 22050s --end 1.9 song.flac -o split/range-hq
t split --headroom auto --bits 16 hot.wav -o split/auto
t split --headroom 0 hot.wav -o split/none
t split --headroom 6 --format flac --bits 24 mix.wav -o split/six
t split --format wav --bits 32f beat.mp3 -o split/float
t render mix.wav -o render/default.wav
t render --sines -6 --transients 3 --mute noise mix.wav -o render/gains.wav
t render --solo transients --wet-freq 2000 --wet-gain -3 --out-gain 2 song.flac \
    -o render/solo.flac
t render --pre-roll 1024 --block-size 256 mix.wav -o render/preroll.wav
t render --bypass hi.wav -o render/bypass.wav
t render --start 0.4 --end 1.6 --headroom auto hot.wav -o render/range.wav
t render --headroom auto --bits 16 hot.wav -o render/auto.wav
t render mono.ogg -o render/ogg.aiff
"$trisep" render - -o - -q <mix.wav >render/stdout.wav 2>>messages.raw
t plot mix.wav song.flac -o plot/mix.png
t plot --channels separate --size 300x120 --range 90 mix.wav -o plot/separate.png
t demo -o demo

sed "s|$work|WORK|g" messages.raw >messages.txt

# Every output, by path. An Ogg stream's serial number is drawn at random, so Ogg files are
# compared by their decoded audio. libFLAC chooses its predictors with vector code picked by CPU,
# so a FLAC file's bytes differ between CPUs while its samples cannot: FLAC files are compared by
# their format, tags and decoded samples. Every other file byte for byte.
decoded() { sox "$1" -t f32 - 2>/dev/null | sha256sum | cut -d' ' -f1; }
actual=$(find split render plot demo messages.txt -type f | LC_ALL=C sort | while read -r f; do
    case "$f" in
    *.ogg | *.oga) printf '%s  %s (decoded)\n' "$(decoded "$f")" "$f" ;;
    *.flac) printf '%s  %s (format, tags, decoded)\n' "$({
        sox --i -r -c -b "$f" && sox --i -a "$f" && decoded "$f"
    } | sha256sum | cut -d' ' -f1)" "$f" ;;
    *) sha256sum "$f" ;;
    esac
done)

if [ "$update" = "--update" ]; then
    printf '%s\n' "$actual" >"$table"
    echo "output_table_check: wrote $(wc -l <"$table") outputs to $table"
    exit 0
fi
if ! diff <(cat "$table") <(printf '%s\n' "$actual"); then
    echo "output_table_check: the outputs differ from the recorded table (lines above)" >&2
    exit 1
fi
echo "output_table_check: $(wc -l <"$table") outputs as recorded"
