#!/usr/bin/env bash
# Seeds: the small pictures of the seed tree, and a mask-and-picture pair.
set -eu
cp "$1"/c18/*.c18 "$2"/
for m in "$1"/c18/CG*m.c18; do
  p=${m%m.c18}.c18
  { cat "$m"; printf 'MASK'; cat "$p"; } > "$2/pair-$(basename "$p")"
  break
done
