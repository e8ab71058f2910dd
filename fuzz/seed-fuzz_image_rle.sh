#!/usr/bin/env bash
# Seeds: runs and literals of a few shapes.
set -eu
printf '\x07\x07\x07\x41\x42\x42\x42' > "$2/runs"
head -c 300 /dev/zero > "$2/long-run"
head -c 260 "$1/snx/A_D10.snx" > "$2/literals" 2>/dev/null || true
