#!/usr/bin/env bash
# Regenerates the committed PSD and MO seeds.
#
#   fuzz/make_seeds.sh [build-dir]
#
# The PSD seeds come from make_seeds (built with the fuzz targets), the MO seeds
# from msgfmt in both byte orders plus two damaged copies. The INI and profile
# seeds are plain texts kept as they are.
set -eu

fuzz_dir=$(cd "$(dirname "$0")" && pwd)
build_dir=${1:-$(dirname "$fuzz_dir")/build-fuzz}
psd_dir=$fuzz_dir/corpus/psd
mo_dir=$fuzz_dir/corpus/mo

rm -f "$psd_dir"/* "$mo_dir"/*
"$build_dir/fuzz/make_seeds" "$psd_dir"

for po in "$fuzz_dir"/seed-sources/*.po; do
    name=$(basename "$po" .po)
    msgfmt --endianness=little -o "$mo_dir/$name-le.mo" "$po"
    msgfmt --endianness=big -o "$mo_dir/$name-be.mo" "$po"
done
# Cut inside the string tables, and a header that claims twice the entries it has.
head -c 40 "$mo_dir/ja-le.mo" >"$mo_dir/ja-le-truncated.mo"
{
    head -c 8 "$mo_dir/en-be.mo"
    printf '\000\000\000\006'
    tail -c +13 "$mo_dir/en-be.mo"
} >"$mo_dir/en-be-count-too-large.mo"

ls -l "$psd_dir" "$mo_dir"
