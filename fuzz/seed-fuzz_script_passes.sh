#!/usr/bin/env bash
# Seeds: the scripts of the small seed tree, each as it stands, and both of
# them as one input (cut at 0xFE 0xFE into the two scripts of one run).
set -eu
cp "$1"/snx/*.snx "$2"/
set -- "$1"/snx/*.snx "$2"
{ cat "$1"; printf '\376\376'; cat "$2"; } > "$3/both"
