#!/usr/bin/env bash
# Runs morphhost of the Linux build and morphhost.exe of the Windows build
# (under Wine) on an object with a Japanese file name and Japanese map names,
# the panel answered by Japanese label and item texts on the command line,
# and checks that both write the same bytes.
#
#   scripts/check_unicode_names.sh LINUX_BIN_DIR WINDOWS_BIN_DIR
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
linux=$(cd "$1" && pwd)/morphhost
windows=$(cd "$2" && pwd)/morphhost.exe
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$ROOT/tests/morphhost/data/japanese_names.lwo" "$work/見本.lwo"
cd "$work"

panel='set "基本形状を参照する" 1; set src1 "笑顔"; set dst1 "差分"; accept'
for build in linux windows; do
  if [ $build = linux ]; then run=("$linux"); else run=("$wine" "$windows"); fi
  "${run[@]}" run SetAbsMorphVal 見本.lwo --current-morph 笑顔 --select 0,2 -o "値-$build.lwo"
  "${run[@]}" run Dedud_Aviv 見本.lwo --select 0 --panel "$panel" -o "差-$build.lwo"
done
for result in 値 差; do
  cmp "$result-linux.lwo" "$result-windows.lwo"
  echo "check_unicode_names: $result: the Linux and Windows builds wrote the same $(wc -c < "$result-linux.lwo") bytes"
done
