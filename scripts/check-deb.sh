#!/usr/bin/env bash
# Builds the Debian package on a fresh Debian machine and checks it as a user
# of a fresh Debian machine meets it. Each machine is a fresh Debian root made
# with debootstrap (minbase, this machine's Debian release). On the first,
# scripts/package-deb.sh is the first command, in a copy of this clone's
# files: it installs what it needs and writes OUTDIR/stratavue_<version>_<arch>.deb.
# lintian finds no error in the package. Installed with apt into the second
# root (the dependencies from the Debian archive, without the packages they
# only recommend), it holds its files where they belong; as an ordinary user,
# stratavue-survey lists a folder of documents, and the window starts
# offscreen, makes the user's ~/.config/stratavue/config.ini from the program
# folder's, and at a second start reads and rewrites the user's own. apt
# remove takes the package away and leaves the user's settings.
#
#   check-deb.sh OUTDIR <folder of documents>
#   STRATAVUE_DEBIAN_MIRROR  the Debian archive (default: the one this machine uses)
#   STRATAVUE_DEBIAN_ROOTS   where the fresh root is kept between runs
#                            (default ~/.cache/stratavue); a stamp beside it
#                            records how it was made, and a change makes it again
#
# Every wait is for a state, never for a time; the limit only turns a hang
# into a failure.
set -euo pipefail
# Making and entering the roots takes root.
[ "$(id -u)" -eq 0 ] || exec sudo "$0" "$@"
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out_dir=$(mkdir -p "$1" && cd "$1" && pwd)
documents=$(realpath "$2")
source "$source_dir/scripts/setup-deps.sh"
stratavue_install_packages lintian debootstrap

fail() {
    echo "check-deb: $*" >&2
    [ -f "${log:-}" ] && { echo "The program's output:" >&2; cat "$log" >&2; }
    exit 1
}

# ---- A fresh Debian root
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
mirror=${STRATAVUE_DEBIAN_MIRROR:-$(
    cat /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null \
        | grep -oE '^(URIs: *|deb +)https?://[^ ]*/debian/?( |$)' | grep -oE 'https?://[^ ]*' \
        | head -n 1 || true
)}
[ -n "$mirror" ] || fail "no Debian archive in the apt sources; set STRATAVUE_DEBIAN_MIRROR"
cache=${STRATAVUE_DEBIAN_ROOTS:-${XDG_CACHE_HOME:-$HOME/.cache}/stratavue}
tarball="$cache/debian-$suite-minbase.tar"
stamp="debootstrap $(dpkg-query -W -f='${Version}' debootstrap); $suite; minbase; $mirror"
if [ ! -f "$tarball" ] || [ "$(cat "$tarball.stamp" 2>/dev/null)" != "$stamp" ]; then
    echo "Making a fresh Debian $suite root with debootstrap (kept in $tarball)..."
    mkdir -p "$cache"
    made=$(mktemp -d "$cache/debootstrap.XXXXXX")
    debootstrap --variant=minbase "$suite" "$made/root" "$mirror" >"$made/log" 2>&1 \
        || { cat "$made/log" >&2; rm -rf "$made"; fail "debootstrap failed"; }
    tar -C "$made/root" -cf "$made/root.tar" .
    mv "$made/root.tar" "$tarball"
    echo "$stamp" >"$tarball.stamp"
    rm -rf "$made"
fi

work=$(mktemp -d)
program_pid=""
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
    local proc
    for proc in "$work"/*/proc; do
        ! mountpoint -q "$proc" || umount "$proc"
    done
    rm -rf --one-file-system "$work"
}
trap cleanup EXIT
# fresh_root DIR: a new machine in DIR.
fresh_root() {
    mkdir "$1"
    tar -C "$1" -xf "$tarball"
    # The programs find their folder through /proc/self/exe.
    mount -t proc proc "$1/proc"
    cp /etc/resolv.conf "$1/etc/resolv.conf"
}

# ---- Built on a fresh machine
builder="$work/builder"
fresh_root "$builder"
stratavue_copy_sources "$source_dir" "$builder/root/stratavue"
chroot "$builder" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 \
    STRATAVUE_JOBS="${STRATAVUE_JOBS:-$(nproc)}" /root/stratavue/scripts/package-deb.sh /root/out \
    >"$work/build.out" 2>"$work/build.log" \
    || { cat "$work/build.log" >&2; fail "package-deb.sh failed on a fresh machine"; }
# Its standard output is the package's path alone, whatever apt said.
deb="$builder$(cat "$work/build.out")"
[ "$(wc -l <"$work/build.out")" = 1 ] && [ -f "$deb" ] \
    || fail "package-deb.sh printed \"$(cat "$work/build.out")\", not the package's path"
cp "$deb" "$out_dir/"
deb="$out_dir/$(basename "$deb")"
echo "Built on a fresh Debian $suite machine: $deb"

echo "lintian:"
lintian --fail-on error "$deb" || fail "lintian found errors"

# ---- Installed on another
root="$work/user"
fresh_root "$root"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 "$@"; }

cp "$deb" "$root/tmp/"
in_root apt-get update -qq
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "/tmp/$(basename "$deb")" >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt install failed"; }

folder=/usr/lib/stratavue
packaged=(
    "$folder/stratavue" "$folder/stratavue-survey" "$folder/config.ini" "$folder/style.qss"
    "$folder/settings-per-user" "$folder/locales/en/LC_MESSAGES/Stratavue.mo"
    "$folder/locales/ja/LC_MESSAGES/Stratavue.mo" "$folder/profiles/live2d.ini"
    /usr/share/applications/stratavue.desktop /usr/share/icons/hicolor/scalable/apps/stratavue.svg
)
# Qt's Japanese texts come with a dependency.
for file in "${packaged[@]}" /usr/share/qt6/translations/qtbase_ja.qm; do
    [ -f "$root$file" ] || fail "the installed package has no $file"
done
for name in stratavue stratavue-survey; do
    [ "$(in_root sh -c "command -v $name")" = "/usr/bin/$name" ] || fail "$name is not on the PATH"
done
grep -qxF "Exec=\"$folder/stratavue\"" "$root/usr/share/applications/stratavue.desktop" \
    || fail "the desktop entry does not start $folder/stratavue"

# ---- An ordinary user
in_root useradd --create-home painter
home="$root/home/painter"
user=$(in_root id -u painter):$(in_root id -g painter)
mkdir "$home/art"
cp "$documents"/*.psd "$home/art/"
chown -R "$user" "$home/art"
count=$(ls "$documents"/*.psd | wc -l)
chroot --userspec="$user" "$root" env -i HOME=/home/painter PATH=/usr/bin:/bin LC_ALL=C.UTF-8 \
    stratavue-survey --format tsv /home/painter/art >"$work/rows.tsv" \
    || fail "stratavue-survey failed"
[ "$(tail -n +2 "$work/rows.tsv" | wc -l)" -eq "$count" ] \
    || fail "stratavue-survey listed other rows than the $count documents: $(cat "$work/rows.tsv")"

running() { kill -0 "$program_pid" 2>/dev/null || fail "the window ended on its own"; }
# The window's thread waits for events in poll or ppoll once start-up has
# read the settings, shown the window and applied the style sheet.
in_event_loop() {
    running && read -r call _ <"/proc/$program_pid/syscall" && { [ "$call" = 7 ] || [ "$call" = 271 ]; }
}
settings="$home/.config/stratavue/config.ini"
settings_are_expected() { running && cmp -s "$settings" "$work/expected.ini"; }
# start_window: until the user's settings are those of expected.ini and the
# window waits for events.
start_window() {
    log="$work/window.log"
    chroot --userspec="$user" "$root" env -i HOME=/home/painter PATH=/usr/bin:/bin \
        LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen stratavue >"$log" 2>&1 &
    program_pid=$!
    stratavue_wait_for "the user's settings" settings_are_expected
    stratavue_wait_for "the window's event loop" in_event_loop
    kill "$program_pid"
    wait "$program_pid" 2>/dev/null || true
    program_pid=""
}

(cd "$root$folder" && find . | sort) >"$work/files.before"
# The first start: a copy of the program folder's settings file, which is
# already in the written form.
cp "$root$folder/config.ini" "$work/expected.ini"
start_window
[ "$(stat -c %u:%g "$settings")" = "$user" ] || fail "the user's settings are not the user's"
# The user's own file, in a form that only a rewrite changes.
printf '[Default]\nSoft_Lang: ja\ncurrent_folder=/home/painter/art\n' >"$settings"
printf '[Default]\nsoft_lang = ja\ncurrent_folder = /home/painter/art\n\n' >"$work/expected.ini"
start_window
in_root dpkg --verify stratavue || fail "a file of the package changed"
(cd "$root$folder" && find . | sort) >"$work/files.after"
diff "$work/files.before" "$work/files.after" >&2 || fail "the program folder changed (< before, > after)"

in_root env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq stratavue >"$work/apt.log" 2>&1 \
    || { cat "$work/apt.log" >&2; fail "apt remove failed"; }
for file in "${packaged[@]}" /usr/bin/stratavue /usr/bin/stratavue-survey; do
    [ ! -e "$root$file" ] || fail "apt remove left $file"
done
[ ! -e "$root$folder" ] || fail "apt remove left $folder"
[ -f "$settings" ] || fail "apt remove took the user's settings"
echo "The package installed into a fresh Debian $suite root, listed $count documents and" \
    "started the window as an ordinary user, and apt remove left the user's settings."
