#!/usr/bin/env bash
# Stops the converter at random moments and checks what each stop leaves:
# either both older databases exactly as they were or the complete new pair
# (byte for byte a clean run's), and nothing beside them: no temporary file,
# no lock file.
#
#   tools/interrupt-check.sh [BUILD_DIR] [COUNT]      (defaults: build/release, 100)
#
# The tree is the sample generator's full tree (seed 1). Each stop sends
# SIGINT, SIGTERM or SIGHUP at a moment drawn uniformly from the start of the
# run to a little past the end of a clean run, so some runs complete first.
# Exit code 0 when every outcome is one of the two pairs, 1 otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
count=${2:-100}
tool=$(pwd)/$build/src/tarnpak
samplegen=$build/tools/samplegen/tarnpak-samplegen
[ -x "$tool" ] && [ -x "$samplegen" ] || { echo "interrupt-check: build $build first" >&2; exit 1; }

work=$(pwd)/$build/interrupt-check
tree=$work/tree
mkdir -p "$work"
[ -d "$tree/c18" ] || "$samplegen" "$tree" --seed 1 >/dev/null

# The new pair, and how long a clean run takes (milliseconds).
clean=$work/clean
rm -rf "$clean" && mkdir -p "$clean"
start=$(date +%s%N)
(cd "$clean" && "$tool" "$tree" </dev/null >/dev/null 2>&1)
run_ms=$(( ($(date +%s%N) - start) / 1000000 ))
[ "$run_ms" -gt 0 ] || run_ms=1

older=$work/older
mkdir -p "$older"
printf 'an older snx.pdb' >"$older/snx.pdb"
printf 'an older c18.pdb' >"$older/c18.pdb"
signals=(INT TERM HUP)
kept=0 replaced=0 bad=0
for ((i = 1; i <= count; i++)); do
  dir=$work/run
  rm -rf "$dir" && mkdir -p "$dir"
  cp "$older/snx.pdb" "$older/c18.pdb" "$dir/"
  signal=${signals[RANDOM % ${#signals[@]}]}
  delay_ms=$(( (RANDOM * 32768 + RANDOM) % (run_ms * 6 / 5 + 1) ))
  (cd "$dir" && exec "$tool" "$tree" </dev/null >"$work/out" 2>"$work/err") &
  pid=$!
  sleep "$(printf '%d.%03d' $((delay_ms / 1000)) $((delay_ms % 1000)))"
  kill -s "$signal" "$pid" 2>/dev/null || true
  status=0
  wait "$pid" 2>/dev/null || status=$?  # the shell's own note of a signalled job stays quiet

  others=$(cd "$dir" && find . -mindepth 1 ! -name snx.pdb ! -name c18.pdb | sort | tr '\n' ' ')
  if cmp -s "$dir/snx.pdb" "$older/snx.pdb" && cmp -s "$dir/c18.pdb" "$older/c18.pdb"; then
    outcome=kept
  elif cmp -s "$dir/snx.pdb" "$clean/snx.pdb" && cmp -s "$dir/c18.pdb" "$clean/c18.pdb"; then
    outcome=replaced
  else
    outcome=mismatched
  fi
  if [ "$outcome" = mismatched ] || [ -n "$others" ]; then
    bad=$((bad + 1))
    echo "interrupt-check: run $i, SIG$signal after $delay_ms ms, exit $status: $outcome pair${others:+, left: $others}" >&2
    sed 's/^/  stderr: /' "$work/err" >&2
  elif [ "$outcome" = kept ]; then
    kept=$((kept + 1))
  else
    replaced=$((replaced + 1))
  fi
done
echo "interrupt-check: $count stops over a ${run_ms} ms run: $kept kept the older pair, $replaced" \
     "left the whole new pair, $bad anything else"
[ "$bad" -eq 0 ]
