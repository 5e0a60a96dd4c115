#!/usr/bin/env bash
# Installs what is missing, builds Stratavue and starts it.
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$source_dir/scripts/setup-deps.sh"
stratavue_install_deps

build_dir=${STRATAVUE_BUILD_DIR:-$source_dir/build}
cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build_dir" --target stratavue
exec "$build_dir/program/stratavue" "$@"
