#!/usr/bin/env bash
# Installs a built tree into a fresh prefix (with a space in its path, as a
# home folder may have) and checks the result: the program folder is
# complete, the desktop entry is valid and names the installed program, the
# window starts from there, the survey command runs from the PATH and finds
# the profiles installed beside it, and a second install keeps the user's
# settings.
#
#   check-install.sh <build dir>
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/home dir/.local"

fail() {
    echo "check-install: $*" >&2
    exit 1
}

cmake --install "$build_dir" --prefix "$prefix" >/dev/null
folder="$prefix/lib/stratavue"
for file in stratavue stratavue-survey config.ini style.qss \
    locales/en/LC_MESSAGES/Stratavue.mo locales/ja/LC_MESSAGES/Stratavue.mo \
    profiles/live2d.ini profiles/print-color.ini profiles/print-mono.ini; do
    [ -e "$folder/$file" ] || fail "missing $folder/$file"
done
[ -e "$prefix/share/icons/hicolor/scalable/apps/stratavue.svg" ] || fail "no icon"
entry="$prefix/share/applications/stratavue.desktop"
[ -e "$entry" ] || fail "no desktop entry"
desktop-file-validate "$entry" || fail "the desktop entry is not valid"
grep -qxF "Exec=\"$folder/stratavue\"" "$entry" || fail "the desktop entry does not start $folder/stratavue"

"$source_dir/scripts/smoke-test.sh" "$prefix/bin/stratavue"

PATH="$prefix/bin:$PATH" stratavue-survey --format json "$build_dir/program/samples" >"$work/rows.json" \
    || fail "the installed survey command failed"
grep -q '"name":' "$work/rows.json" || fail "the installed survey command listed no sample"
# The link in bin/ leads to the program folder, where the profiles lie.
status=0
PATH="$prefix/bin:$PATH" stratavue-survey --check live2d,print-mono "$build_dir/program/samples" \
    >"$work/checked.tsv" || status=$?
[ "$status" -eq 0 ] || [ "$status" -eq 3 ] || fail "the installed survey command did not check (status $status)"
head -n 1 "$work/checked.tsv" | grep -q 'violations$' || fail "the installed survey command wrote no violations"

echo "soft_lang = ja" >>"$folder/config.ini"
cmake --install "$build_dir" --prefix "$prefix" >/dev/null
grep -q "soft_lang = ja" "$folder/config.ini" || fail "a second install replaced config.ini"
echo "Installed into $prefix and started from there."
