#!/bin/sh
# bench/run/run_bench.sh: builds the bench preset, generates the full and the
# stress sample trees in build/bench, and prints the whole-run figures that
# docs/benchmarks.md records.
set -eu
repo=$(cd "$(dirname "$0")/../.." && pwd)
cd "$repo"
cmake --preset bench >/dev/null
cmake --build build/bench --target tarnpak tarnpak-samplegen tarnpak_whole_run_bench -j 8 >/dev/null
out=build/bench/bench-data
[ -d "$out/full" ] || build/bench/tools/samplegen/tarnpak-samplegen "$out/full" --seed 1 >/dev/null
[ -d "$out/stress" ] || build/bench/tools/samplegen/tarnpak-samplegen "$out/stress" --seed 2 --stress --scripts-only >/dev/null
exec build/bench/bench/run/tarnpak_whole_run_bench --converter build/bench/src/tarnpak --tree "$out/full" \
  --stress-tree "$out/stress" --work build/bench/bench-work --repeat "${REPEAT:-5}"
