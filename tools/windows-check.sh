#!/usr/bin/env bash
# The Windows step of CI: cross-compiles the Windows build, runs its unit
# tests under wine, converts a generated data tree with both builds (whole,
# then with one mask missing) and checks that the Windows run writes the same
# two databases byte for byte and prints the same console text, apart from
# its CR LF line ends.
#
#   tools/windows-check.sh [LINUX_BUILD_DIR] [--seed N]
#
# LINUX_BUILD_DIR is a built Linux release tree (default build/release) that
# holds tarnpak and tarnpak-samplegen. Needs no display and no input: wine
# runs console programs without X, in a fresh prefix under build/windows.
set -euo pipefail

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
linux_dir=$source_dir/build/release
seed=1
while (($#)); do
  case $1 in
    --seed) seed=${2:?--seed needs a number}; shift 2 ;;
    -h|--help) sed -n '2,12p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) linux_dir=$(cd "$1" && pwd); shift ;;
  esac
done
windows_dir=$source_dir/build/windows
work=$windows_dir/windows-check

fail() { printf 'windows-check: %s\n' "$*" >&2; exit 1; }
step() { printf '\n== %s\n' "$*"; }
now() { date +%s.%N; }
seconds_since() { awk -v from="$1" -v to="$(now)" 'BEGIN { printf "%.1f", to - from }'; }

start=$(now)
linux_tarnpak=$linux_dir/src/tarnpak
samplegen=$linux_dir/tools/samplegen/tarnpak-samplegen
[[ -x $linux_tarnpak ]] || fail "$linux_tarnpak is missing: build the Linux release tree first (cmake --preset release && cmake --build build/release)"
[[ -x $samplegen ]] || fail "$samplegen is missing: the Linux release tree must be built with its tools"

# The same environment as the test emulator of the toolchain file, so CTest,
# wineboot and the conversion below share one prefix and one wineserver.
export WINEPREFIX=$windows_dir/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES='mscoree,mshtml='
unset DISPLAY WAYLAND_DISPLAY
# Debian's wine64 alone has no wine, wineboot or wineserver on the PATH; its
# loader runs wineboot as well.
wine=$(command -v wine || command -v /usr/lib/wine/wine64 || true)
wineserver=$(command -v wineserver || command -v /usr/lib/wine/wineserver || true)
[[ -n $wine && -n $wineserver ]] || fail "wine is not installed (Debian: apt-get install wine64)"

step "cross-compile (preset windows)"
cmake --preset windows >/dev/null
cmake --build --preset windows
windows_tarnpak=$windows_dir/src/tarnpak.exe
[[ -f $windows_tarnpak ]] || fail "$windows_tarnpak was not built"

step "static linking"
# Only DLLs that every Windows installation has may be imported; the MinGW
# runtime (libstdc++-6, libgcc_s_seh-1, libwinpthread-1) must be linked in.
mapfile -t exes < <(find "$windows_dir/src" "$windows_dir/tools" -name '*.exe' -type f 2>/dev/null | sort)
for exe in "${exes[@]}"; do
  imports=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | sort -u)
  for dll in $imports; do
    case ${dll,,} in
      kernel32.dll|msvcrt.dll|user32.dll|advapi32.dll|shell32.dll|ws2_32.dll|api-ms-win-*) ;;
      *) fail "${exe#"$source_dir"/} imports $dll, which does not come with Windows" ;;
    esac
  done
  printf "%s imports %s\n" "${exe#"$source_dir"/}" "$(tr "\n" " " <<<"$imports")"
done

step "fresh wine prefix"
"$wineserver" -k 2>/dev/null || true  # a server left by an earlier run of the tests
"$wineserver" -w
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
# One persistent server for the whole check, and wine's own system processes
# started by wineboot with their streams on /dev/null. A wine process that
# finds no server starts them itself and hands them its output pipe; CTest
# then waits for that pipe until the server quits, 3 s after each test.
# Measured here: the unit tests one by one 155 s that way, 3.4 s this way.
"$wineserver" -p </dev/null >/dev/null 2>&1 || fail "wineserver did not start"
trap '"$wineserver" -k 2>/dev/null || true' EXIT
boot_start=$(now)
timeout 300 "$wine" wineboot -i </dev/null >/dev/null 2>&1 || fail "wineboot -i failed or took over 300 s"
printf 'wineboot -i took %s s\n' "$(seconds_since "$boot_start")"

step "unit tests under wine"
ctest --preset windows

# convert_and_compare NAME: runs both builds in $work/NAME/{linux,windows} over
# $work/tree and compares what they wrote and printed.
convert_and_compare() {
  local dir=$work/$1 linux_status=0 windows_status=0 run_start db stream windows_text
  mkdir -p "$dir/linux" "$dir/windows"
  # Both builds get the root in the tool's own backslash form, so that any
  # path they print reads the same.
  (cd "$dir/linux" && timeout 120 "$linux_tarnpak" '..\..\tree' </dev/null >stdout 2>stderr) || linux_status=$?
  run_start=$(now)
  (cd "$dir/windows" && timeout 300 "$wine" "$windows_tarnpak" '..\..\tree' </dev/null >stdout 2>stderr) ||
    windows_status=$?
  printf 'tarnpak.exe ran for %s s\n' "$(seconds_since "$run_start")"
  ((linux_status == 0)) || fail "the Linux run ended with status $linux_status: $(cat "$dir/linux/stderr")"
  ((windows_status == 0)) || fail "the Windows run ended with status $windows_status: $(cat "$dir/windows/stderr")"

  for db in snx.pdb c18.pdb; do
    [[ -f $dir/windows/$db ]] || fail "the Windows run wrote no $db"
    cmp "$dir/linux/$db" "$dir/windows/$db" || fail "$db differs between the Linux and the Windows build"
    printf '%s: %s bytes, identical\n' "$db" "$(stat -c %s "$dir/windows/$db")"
  done

  for stream in stdout stderr; do
    windows_text=$dir/windows/$stream
    # A console program's streams are in text mode: every line end is CR LF.
    if perl -0777 -ne 'exit(/(?<!\r)\n/ ? 0 : 1)' "$windows_text"; then
      fail "the Windows $stream has a line end without CR: the stream is not in text mode"
    fi
    perl -0777 -pe 's/\r\n/\n/g' "$windows_text" >"$windows_text.lf"
    # Our own English lines on stderr name paths in the host's form: the
    # Windows build's backslashes are the Linux build's slashes there.
    apart="CR LF"
    if [[ $stream == stderr ]]; then
      perl -pi -e 's|\\|/|g' "$windows_text.lf"
      apart="CR LF and path separators"
    fi
    cmp "$dir/linux/$stream" "$windows_text.lf" ||
      fail "the console text on $stream differs beyond line ends (see $dir/linux/$stream and $windows_text)"
    printf '%s: %s lines, identical apart from %s\n' "$stream" "$(wc -l <"$windows_text.lf")" "$apart"
  done
  [[ -s $dir/linux/stdout ]] || fail "the runs printed nothing on stdout"
}

step "end-to-end conversion of a generated tree (seed $seed)"
rm -rf "$work"
mkdir -p "$work"
"$samplegen" "$work/tree" --seed "$seed" >/dev/null
convert_and_compare full

step "end-to-end conversion with a mask missing"
# The image phase names a missing mask by the path it built, and goes on:
# the Windows build must print that path just as it opened it.
mask=$(cd "$work/tree/c18" && find . -name '*m.c18' | sed 's|^\./||' | sort | head -n 1)
[[ -n $mask ]] || fail "the generated tree has no mask picture"
mv "$work/tree/c18/$mask" "$work/$mask.aside"
convert_and_compare missing-mask
grep -qF "[..\\..\\tree\\c18\\$mask]" "$work/missing-mask/windows/stdout" ||
  fail "the Windows run did not name the missing mask ..\\..\\tree\\c18\\$mask"
printf 'both runs name the missing mask ..\\..\\tree\\c18\\%s\n' "$mask"

printf '\nwindows-check: passed in %s s\n' "$(seconds_since "$start")"
