#!/usr/bin/env bash
# Seeds: a few generated pictures of each kind, and mask-and-picture pairs.
set -eu
n=0
for f in "$1"/c18/*.c18; do
  n=$((n + 1)); [ $((n % 12)) -eq 0 ] || continue
  cp "$f" "$2/"
done
for m in "$1"/c18/CG*m.c18; do
  p=${m%m.c18}.c18
  { cat "$m"; printf 'MASK'; cat "$p"; } > "$2/pair-$(basename "$p")"
  break
done
