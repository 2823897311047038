#!/usr/bin/env bash
# Fails when a shared object of ours (a plug-in, the Python module) exports a symbol of a static
# library linked into it (FFTW, our rooms) or lacks its entry point.
# Usage: plugin_exports_check.sh SHARED_OBJECT...
set -euo pipefail
status=0
for so in "$@"; do
    exports=$(nm -D --defined-only "$so" | awk '{ print $3 }')
    case "$so" in
        *.vst3/*) entry=GetPluginFactory ;;
        */_trisep*.so) entry=PyInit__trisep ;;
        *) entry=lv2_descriptor ;;
    esac
    if ! grep -qx "$entry" <<<"$exports"; then
        echo "FAIL $so: no $entry among its exports"
        status=1
    fi
    leaked=$(grep -E '^(fftwf?_|_ZN6trisep)' <<<"$exports" | head -n 5 || true)
    if [ -n "$leaked" ]; then
        echo "FAIL $so exports what it links in, e.g.:"
        echo "$leaked"
        status=1
    else
        echo "ok   $so: $(wc -l <<<"$exports") exports, $entry among them"
    fi
done
exit $status
