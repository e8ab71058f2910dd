#!/usr/bin/env bash
# The bash completions of the installed programs, run as bash runs them:
# each row is the words of a command line (the last one being completed)
# and the candidates the completion must offer, in order.
#
#   completion_test.sh COMPLETION_DIR
set -uo pipefail
completions=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" && mkdir out data && touch snx.pdb c18.pdb sheet.png notes.txt

for program in tarnpak tarnpak-inspect tarnpak-samplegen; do
  # shellcheck source=/dev/null
  source "$completions/$program" || { echo "cannot read $completions/$program"; exit 1; }
done

failures=0
# row FUNCTION EXPECTED WORD...: the completion of the last WORD.
row() {
  local function=$1 expected=$2
  shift 2
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  "$function"
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
  expected=$(printf '%s\n' $expected | sort | tr '\n' ' ')
  if [[ $got != "$expected" ]]; then
    echo "FAIL: [$*] offers [$got], expected [$expected]"
    failures=$((failures + 1))
  fi
}

row _tarnpak '--no-wait' tarnpak --no
row _tarnpak '--console' tarnpak --con
row _tarnpak 'auto sjis utf-8' tarnpak --console ''
row _tarnpak 'utf-8' tarnpak --console = u
row _tarnpak 'out' tarnpak -o o
row _tarnpak 'out' tarnpak --output-dir = o
row _tarnpak 'data' tarnpak --strict d
row _tarnpak '' tarnpak -- -x
row _tarnpak '--help' tarnpak --he
row _tarnpak '--jobs' tarnpak --jo
row _tarnpak '' tarnpak -j ''

row _tarnpak_inspect 'info scripts strings pictures sheet check dump extract diff report' tarnpak-inspect ''
row _tarnpak_inspect 'dump diff' tarnpak-inspect d
row _tarnpak_inspect '--json' tarnpak-inspect --j
row _tarnpak_inspect 'c18.pdb snx.pdb out data' tarnpak-inspect check snx.pdb ''
row _tarnpak_inspect 'sheet.png out data' tarnpak-inspect --tree data sheet c18.pdb ''
row _tarnpak_inspect 'out data' tarnpak-inspect report snx.pdb c18.pdb ''
row _tarnpak_inspect 'out data' tarnpak-inspect pictures --width 320 c18.pdb ''
row _tarnpak_inspect '' tarnpak-inspect scripts snx.pdb A_D

row _tarnpak_samplegen '--scripts-only' tarnpak-samplegen --sc
row _tarnpak_samplegen 'out' tarnpak-samplegen o

if ((failures > 0)); then
  echo "$failures completion rows failed"
  exit 1
fi
echo "every completion row passed"
