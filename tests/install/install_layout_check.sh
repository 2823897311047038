#!/usr/bin/env bash
# Installs the build into a scratch prefix with scripts/install and checks the layout that the
# README promises, that what is installed works from there, and that scripts/install --uninstall
# removes all of it; then the same for scripts/install --user with a scratch home folder.
# Usage: install_layout_check.sh <build folder> <source folder>
set -euo pipefail
build=$(realpath "$1")
src=$(realpath "$2")
uri=https://vantoke.example/plugins/vt_trisep
stems_uri=https://vantoke.example/plugins/vt_trisep_stems
fail() {
    echo "install_layout_check: $*" >&2
    exit 1
}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
arch=$(uname -m)-linux

files_under() { (cd "$1" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort); }
expect_files() {
    local got
    got=$(files_under "$1")
    [ "$got" = "$(LC_ALL=C sort <<<"$2")" ] || fail "$3: installed files differ (< expected, > installed):
$(diff <(LC_ALL=C sort <<<"$2") <(echo "$got") || true)"
}

rest="share/applications/vt-trisep.desktop
share/doc/vt-trisep/LICENSE
share/doc/vt-trisep/README.md
share/doc/vt-trisep/VT_manual.pdf
share/doc/vt-trisep/copyright
share/icons/hicolor/256x256/apps/vt-trisep.png
share/icons/hicolor/48x48/apps/vt-trisep.png
share/icons/hicolor/scalable/apps/vt-trisep.svg
share/man/man1/trisep.1.gz
share/man/man1/VT_Trisep.1.gz
share/bash-completion/completions/trisep
bin/VT_Trisep
bin/trisep"
bundles="VT_Trisep.vst3/Contents/$arch/VT_Trisep.so
VT_Trisep.lv2/libVT_Trisep.so
VT_Trisep.lv2/dsp.ttl
VT_Trisep.lv2/manifest.ttl
VT_Trisep.lv2/ui.ttl
VT_Trisep_Stems.vst3/Contents/$arch/VT_Trisep_Stems.so
VT_Trisep_Stems.lv2/libVT_Trisep_Stems.so
VT_Trisep_Stems.lv2/dsp.ttl
VT_Trisep_Stems.lv2/manifest.ttl
VT_Trisep_Stems.lv2/ui.ttl"

# scripts/install into a prefix (cmake --install --strip).
prefix=$scratch/prefix
"$src/scripts/install" --no-build --build-dir "$build" "$prefix" >"$scratch/install.log" ||
    fail "scripts/install $prefix failed: $(cat "$scratch/install.log")"
expect_files "$prefix" "$rest
share/doc/vt-trisep/created-folders
$(sed -e 's|^\(VT_Trisep[_A-Za-z]*.vst3\)|lib/vst3/\1|' -e 's|^\(VT_Trisep[_A-Za-z]*.lv2\)|lib/lv2/\1|' \
    <<<"$bundles")" "scripts/install PREFIX"

for program in bin/trisep bin/VT_Trisep; do
    [ -x "$prefix/$program" ] || fail "$program is not executable"
done
modules="lib/vst3/VT_Trisep.vst3/Contents/$arch/VT_Trisep.so lib/lv2/VT_Trisep.lv2/libVT_Trisep.so
lib/vst3/VT_Trisep_Stems.vst3/Contents/$arch/VT_Trisep_Stems.so lib/lv2/VT_Trisep_Stems.lv2/libVT_Trisep_Stems.so"
# shellcheck disable=SC2086 # one path a word
for module in $modules bin/trisep bin/VT_Trisep; do
    [[ "$(file -L "$prefix/$module")" == *", stripped"* ]] || fail "$module is not stripped"
done
# shellcheck disable=SC2086 # one path a word
for module in $modules; do
    [ ! -x "$prefix/$module" ] || fail "$module is executable: hosts open it, nobody runs it"
done
[ "$("$prefix/bin/trisep" --version)" = "$("$build/src/cli/trisep" --version)" ] ||
    fail "the installed trisep is not the built one"
listed=$(LV2_PATH=$prefix/lib/lv2 lv2ls)
for u in "$uri" "$stems_uri"; do
    grep -qxF "$u" <<<"$listed" || fail "lv2ls does not find $u in $prefix/lib/lv2"
done
for page in trisep.1.gz VT_Trisep.1.gz; do
    man_errors=$(LC_ALL=C man --warnings -l -P cat "$prefix/share/man/man1/$page" 2>&1 >/dev/null) ||
        fail "man -l on the installed $page failed"
    [ -z "$man_errors" ] || fail "the installed $page warns: $man_errors"
done
desktop-file-validate "$prefix/share/applications/vt-trisep.desktop" ||
    fail "desktop-file-validate failed"
cmp -s "$prefix/share/doc/vt-trisep/VT_manual.pdf" "$src/src/resources/VT_manual.pdf" ||
    fail "the installed manual is not the one in the tree"

"$src/scripts/install" --uninstall --no-build "$prefix" >/dev/null
[ ! -e "$prefix" ] || fail "scripts/install --uninstall left: $(cd "$prefix" && find .)"

# scripts/install --user: the bundles in ~/.vst3 and ~/.lv2, the rest under ~/.local.
home=$scratch/home
# What was there before: a folder with a file of someone else's, and an empty folder of its own.
mkdir -p "$home/.local/share/applications" "$home/.local/bin"
touch "$home/.local/share/applications/other.desktop"
HOME=$home "$src/scripts/install" --user --no-build --build-dir "$build" >"$scratch/user.log" ||
    fail "scripts/install --user failed: $(cat "$scratch/user.log")"
expect_files "$home" "$(sed 's|^|.local/|' <<<"$rest")
.local/share/applications/other.desktop
.local/share/doc/vt-trisep/created-folders
$(sed -e 's|^\(VT_Trisep[_A-Za-z]*.vst3\)|.vst3/\1|' -e 's|^\(VT_Trisep[_A-Za-z]*.lv2\)|.lv2/\1|' \
    <<<"$bundles")" "scripts/install --user"
# A second install replaces the bundles whole: a stale file in an old bundle does not survive.
touch "$home/.lv2/VT_Trisep.lv2/stale.ttl" "$home/.lv2/VT_Trisep_Stems.lv2/stale.ttl"
HOME=$home "$src/scripts/install" --user --no-build --build-dir "$build" >/dev/null
for b in VT_Trisep VT_Trisep_Stems; do
    [ ! -e "$home/.lv2/$b.lv2/stale.ttl" ] || fail "scripts/install --user kept a stale file in $b.lv2"
done
HOME=$home "$src/scripts/install" --uninstall --user >/dev/null
# Only what was there before is left: every folder the install created is gone.
left=$(cd "$home" && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' ')
[ "$left" = "./.local ./.local/bin ./.local/share ./.local/share/applications ./.local/share/applications/other.desktop " ] ||
    fail "scripts/install --uninstall --user left: $left"
# The log names where things went, never the install's own scratch folders.
elsewhere=$(grep -o '/[^ ]*' "$scratch/user.log" | grep -v "^$home/" || true)
[ -z "$elsewhere" ] || fail "the install log names scratch folders: $elsewhere"
echo "install_layout_check: ok"
