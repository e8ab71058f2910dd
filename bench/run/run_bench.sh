#!/bin/sh
# bench/run/run_bench.sh: builds the bench preset, generates the full and the
# stress sample trees in build/bench, runs the whole-run benchmark (the
# converter at several job counts against libjpeg-turbo's single-core decode,
# in alternation) and draws time against jobs when gnuplot is there. The
# stress tree comes also in one and two quarters of its size, to show the
# script phases' time per byte against the size. SCRIPTS_ONLY=1 times the
# script phases alone.
set -eu
repo=$(cd "$(dirname "$0")/../.." && pwd)
cd "$repo"
cmake --preset bench >/dev/null
cmake --build build/bench --target tarnpak tarnpak-samplegen tarnpak_whole_run_bench tarnpak_turbo_tree_decode \
  -j 6 >/dev/null
out=build/bench/bench-data
[ -d "$out/full" ] || build/bench/tools/samplegen/tarnpak-samplegen "$out/full" --seed 1 >/dev/null
[ -d "$out/stress" ] || build/bench/tools/samplegen/tarnpak-samplegen "$out/stress" --seed 2 --stress --scripts-only >/dev/null
for q in 1 2; do
  [ -d "$out/stress-${q}q" ] || build/bench/tools/samplegen/tarnpak-samplegen "$out/stress-${q}q" --seed 2 --stress \
    --stress-quarters $q --scripts-only >/dev/null
done
csv=build/bench/whole_run.csv
build/bench/bench/run/tarnpak_whole_run_bench --converter build/bench/src/tarnpak \
  --yardstick build/bench/bench/run/tarnpak_turbo_tree_decode --tree "$out/full" --stress-tree "$out/stress" \
  --scale-trees "$out/stress-1q,$out/stress-2q" ${SCRIPTS_ONLY:+--scripts-only} --jobs "${JOBS:-1,2,4,8,all}" --work build/bench/bench-work --repeat "${REPEAT:-5}" --csv "$csv"
if [ -z "${SCRIPTS_ONLY:-}" ] && command -v gnuplot >/dev/null; then
  gnuplot -e "csv='$csv'; png='build/bench/whole_run.png'" bench/run/plot_jobs.gp
  echo "plot: build/bench/whole_run.png"
fi
