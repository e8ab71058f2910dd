#!/usr/bin/env bash
# Fuzzes the whole converter as a process with afl++ (Debian package afl++):
# one file of a small real data tree is the mutated input, and every run
# converts the whole tree, so what reaches the file is read, decoded and
# written exactly as in a user's run. A crash, a hang or a sanitizer report
# is a finding; exit code 1 with a message is an accepted outcome.
#
#   tools/afl-whole-run.sh script|picture [SECONDS]     (default: 600 seconds)
#
# script:  the second script of the tree (snx/A_D11.snx) is the input;
# picture: the second picture (c18/CGFA01.c18, a masked one) is.
# Builds build/afl (the converter with afl-clang-fast++, AddressSanitizer on
# unless AFL_USE_ASAN=0), writes the small tree of the sample generator
# (--small) from build/release, and leaves afl's findings in
# build/afl/findings-KIND (crashes/, hangs/). Several runs of different kinds
# may go on at once. AFL_NO_UI=1 is set when there is no terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-}
seconds=${2:-600}
case "$kind" in
  script) input=snx/A_D11.snx ;;
  picture) input=c18/CGFA01.c18 ;;
  *) echo "usage: tools/afl-whole-run.sh script|picture [SECONDS]" >&2; exit 2 ;;
esac
command -v afl-fuzz >/dev/null && command -v afl-clang-fast++ >/dev/null ||
  { echo "afl-whole-run: needs afl++ (apt-get install afl++)" >&2; exit 1; }
samplegen=build/release/tools/samplegen/tarnpak-samplegen
[ -x "$samplegen" ] || { echo "afl-whole-run: build the release preset first (for $samplegen)" >&2; exit 1; }

build=build/afl
export AFL_USE_ASAN=${AFL_USE_ASAN:-1}
if [ ! -f "$build/build.ninja" ]; then
  CC=afl-clang-fast CXX=afl-clang-fast++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARNPAK_BUILD_TESTS=OFF -DTARNPAK_BUILD_TOOLS=OFF >/dev/null
fi
cmake --build "$build" --target tarnpak  # CMAKE_BUILD_PARALLEL_LEVEL, when set, bounds the jobs
tool=$(pwd)/$build/src/tarnpak

work=$(pwd)/$build/run-$kind
tree=$work/tree
rm -rf "$work" && mkdir -p "$work/seeds"
"$samplegen" "$tree" --seed 7 --small >/dev/null
cp "$tree/$input" "$work/seeds/"

# The converter writes its databases (and its lock) into the directory it
# runs in; afl writes each input to the tree file itself (-f).
export AFL_SKIP_CPUFREQ=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1
[ -t 1 ] || export AFL_NO_UI=1
cd "$work"
afl-fuzz -i seeds -o "../findings-$kind" -f "$tree/$input" -t 5000 -m none -V "$seconds" -- "$tool" "$tree"
