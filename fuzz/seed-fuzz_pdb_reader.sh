#!/usr/bin/env bash
# Seeds: the two databases of a conversion of the seed tree.
set -eu
root=$(cd "$1" && pwd)
tool=$(cd "$3" && pwd)/src/tarnpak
work=$3/seed-run
mkdir -p "$work"
(cd "$work" && "$tool" "$root" </dev/null >/dev/null 2>&1) || true
cp "$work"/snx.pdb "$work"/c18.pdb "$2"/
