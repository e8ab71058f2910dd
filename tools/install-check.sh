#!/usr/bin/env bash
# tools/install-check.sh [BUILD_DIR]
#
# Installs a built tree (default build/release) the two ways a user does,
# with `cmake --install` into a prefix and as the Debian packages that cpack
# makes (unpacked with dpkg-deb -x), and runs each installed copy from a
# folder of its own: every program's --version, a generated tree converted
# to the same bytes as the build tree's converter writes, every man page
# rendered by man, and the completions and docs in their places. Each
# package's dependencies must be its own program's: none beyond the C and
# C++ runtime for the converter, libpng for the inspector, libjpeg for the
# generator. Stops at the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(cd "${1:-build/release}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "install-check: $*" >&2; exit 1; }

version=$("$build/src/tarnpak" --version)
[[ $version == "tarnpak "* ]] || fail "the build's tarnpak --version says \"$version\""
number=${version#tarnpak }

# The reference: the build tree's converter over a generated tree.
"$build/tools/samplegen/tarnpak-samplegen" "$work/tree" --seed 1 >/dev/null
mkdir "$work/reference"
"$build/src/tarnpak" --no-wait -o "$work/reference" "$work/tree" </dev/null >/dev/null 2>&1 ||
  fail "the build's converter failed on the generated tree"

cmake --install "$build" --prefix "$work/prefix" >/dev/null
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack -G DEB failed"; }
for deb in "$build"/packages/*.deb; do
  dpkg-deb -x "$deb" "$work/deb"
done

# depends PACKAGE: its Depends field.
depends() {
  local deb
  deb=$(ls "$build"/packages/"$1"_*.deb) || fail "no package $1"
  [[ $(dpkg-deb -f "$deb" Version) == "$number" ]] || fail "$1 is not version $number"
  dpkg-deb -f "$deb" Depends
}
converter_depends=$(depends tarnpak)
[[ $converter_depends != *libpng* && $converter_depends != *libjpeg* ]] ||
  fail "the converter's package depends on more than the C and C++ runtime: $converter_depends"
[[ $(depends tarnpak-inspect) == *libpng* ]] || fail "tarnpak-inspect does not depend on libpng"
[[ $(depends tarnpak-samplegen) == *libjpeg* ]] || fail "tarnpak-samplegen does not depend on libjpeg"

# check_copy ROOT: the installed copy under ROOT (bin, share), run from a
# folder that holds nothing else.
check_copy() {
  local root=$1 program page
  local run=$work/run-$(basename "$(dirname "$root")")-$(basename "$root")
  mkdir -p "$run"
  for program in tarnpak tarnpak-inspect tarnpak-samplegen; do
    [[ -x $root/bin/$program ]] || fail "$root/bin/$program is missing"
    [[ $(cd "$run" && "$root/bin/$program" --version) == "$program $number" ]] ||
      fail "$root/bin/$program --version does not say $program $number"
    page=$root/share/man/man1/$program.1
    [[ -f $page ]] || fail "$page is missing"
    MANWIDTH=80 man --warnings -l "$page" >"$run/page.txt" 2>"$run/page.err" || fail "man cannot render $page"
    [[ ! -s $run/page.err ]] || fail "man warns about $page: $(cat "$run/page.err")"
    grep -q "^NAME" "$run/page.txt" || fail "$page renders without a NAME section"
  done
  for program in tarnpak tarnpak-inspect; do
    bash -n "$root/share/bash-completion/completions/$program" || fail "no completion for $program under $root"
  done
  [[ -f $root/share/doc/tarnpak/README.md ]] || fail "the docs are missing under $root"

  (cd "$run" && "$root/bin/tarnpak-samplegen" tree --seed 1 >/dev/null) || fail "the installed generator failed"
  diff -r -q "$work/tree" "$run/tree" >/dev/null || fail "the installed generator writes another tree"
  (cd "$run" && "$root/bin/tarnpak" --no-wait "$work/tree" </dev/null >/dev/null 2>&1) ||
    fail "the installed converter failed"
  for database in snx.pdb c18.pdb; do
    cmp -s "$work/reference/$database" "$run/$database" ||
      fail "$database from $root differs from the build tree's"
  done
  "$root/bin/tarnpak-inspect" check "$run/snx.pdb" "$run/c18.pdb" >/dev/null ||
    fail "the installed inspector finds faults"
}

check_copy "$work/prefix"
check_copy "$work/deb/usr"
echo "install-check: the installed prefix and the packages work ($(cd "$build/packages" && echo *.deb))"
