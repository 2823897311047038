#!/usr/bin/env bash
# Checks the LV2 bundle with the lilv tools: it is listed under its URI, lv2info reads its ports
# (stereo audio, the latency port) and its Turtle files are valid against the LV2 schemas.
# Usage: lv2_tools_check.sh <bundle folder> <uri> [stems]
# With "stems", the bundle is the Stems variant: three more stereo outputs, named after their stems.
set -euo pipefail
bundle=$1
uri=$2
variant=${3:-}
name=VT_Trisep
audio_ports=4
if [ "$variant" = stems ]; then
    name="VT_Trisep Stems"
    audio_ports=10
fi
# The Turtle prefix that JUCE derives from the URI's last part, for the tolerated errors below.
prefix=${uri##*/}
export LV2_PATH
# The system's LV2 folder too: lilv learns the plug-in classes from the core bundle there.
LV2_PATH=$(dirname "$bundle"):/usr/lib/lv2

fail() { echo "lv2_tools_check: $*" >&2; exit 1; }
for tool in lv2ls lv2info sord_validate; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup installs lilv-utils and sordi)"
done

lv2ls | grep -qxF "$uri" || fail "lv2ls does not list $uri"

info=$(lv2info "$uri")
echo "$info"
grep -qxE "\s*Name: +$name" <<<"$info" || fail "name is not $name"
grep -qF 'Vantoke | Audio Plugins' <<<"$info" || fail "maker is missing"
[ "$(grep -c 'http://lv2plug.in/ns/lv2core#AudioPort' <<<"$info")" -eq "$audio_ports" ] \
    || fail "expected $audio_ports audio ports"
grep -qE 'Has latency: +yes, reported by port' <<<"$info" || fail "no latency port"
# What hosts show of it: its class, where its maker is found, the channels' names, and no
# preset (its one program holds no settings).
grep -qE 'Class: +Spectral Plugin$' <<<"$info" || fail "the class is not Spectral Plugin"
grep -qE 'Author Homepage: +https://' <<<"$info" || fail "no author homepage"
! grep -q '<>' "$bundle"/*.ttl || fail "a link to nothing (<>) in the Turtle files"
[ "$(grep -cE 'Name: +(Left|Right)$' <<<"$info")" -eq 4 ] || fail "the audio ports are not named Left and Right"
if [ "$variant" = stems ]; then
    for stem in Sines Transients Noise; do
        for side in Left Right; do
            [ "$(grep -cE "Name: +$stem $side\$" <<<"$info")" -eq 1 ] || fail "no output port named $stem $side"
        done
        grep -qE "lv2:name \"$stem\"" "$bundle/dsp.ttl" || fail "no port group named $stem"
    done
fi
! grep -q 'rdfs:label ""' "$bundle"/*.ttl || fail "a preset or label without a name"
! grep -q 'pset:Preset ;' "$bundle"/*.ttl || fail "a preset, which would restore nothing of the controls"

# The twelve parameters in host order, with their labels, defaults and ranges.
expected='sinesMix|Sines|0|-12|12
transientsMix|Transients|0|-12|12
noiseMix|Noise|0|-12|12
outGain|Out Gain|0|-12|12
wetFreq|Wet Freq|20|20|20000
wetGain|Wet Gain|0|-12|12
soloSines|Solo Sines|0|0|1
muteSines|Mute Sines|0|0|1
soloTransients|Solo Transients|0|0|1
muteTransients|Mute Transients|0|0|1
soloNoise|Solo Noise|0|0|1
muteNoise|Mute Noise|0|0|1'
params=$(awk '/^plug:[A-Za-z]+$/ { id = substr($1, 6); label = "" }
              id && /rdfs:label/ && label == "" { match($0, /"[^"]*"/); label = substr($0, RSTART + 1, RLENGTH - 2) }
              id && /lv2:default/ { d = $2 } id && /lv2:minimum/ { mn = $2 } id && /lv2:maximum/ { mx = $2 }
              id && /^$/ { print id "|" label "|" d "|" mn "|" mx; id = "" }' "$bundle/dsp.ttl")
[ "$params" = "$expected" ] || fail "parameters in dsp.ttl differ: $params"

# Validate the bundle's Turtle against the installed LV2 schemas (lv2_validate, from lv2-dev).
# JUCE 7.0.5's Turtle writer breaks a few schema rules on its own (switch parameters described with
# port properties, its UI's feature lists, doap terms on a plug-in not typed as a project, its
# program property): those are known and tolerated, anything else fails.
command -v lv2_validate >/dev/null || fail "lv2_validate is missing (lv2-dev)"
report=$(lv2_validate "$bundle"/*.ttl 2>&1 || true)
grep -q 'restrictions)$' <<<"$report" || fail "lv2_validate did not run: $report"
unexpected=$(awk '/^error:/ { if (e) print e; e = $0; next } /^ / { e = e " |" $0; next }
                  END { if (e) print e }' <<<"$report" \
    | grep -vE 'lv2core#portProperty +\| +http://lv2plug.in/ns/lv2core#(toggled|enumeration)$' \
    | grep -vE "$prefix:UI +\| +http://lv2plug.in/ns/lv2core#(extensionData|optionalFeature)" \
    | grep -vE "doap#Project> +\| +$uri +\| +http://usefulinc.com/ns/doap#(maintainer|release)" \
    | grep -vE "$prefix:Program" || true)
if [ -n "$unexpected" ]; then
    echo "$report" >&2
    fail "lv2_validate found unexpected errors: $unexpected"
fi
echo "lv2_tools_check: ok"
