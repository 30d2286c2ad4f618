#!/usr/bin/env bash
# Checks a release as a user gets it, with nothing from the build tree: an
# archive unpacked into an empty folder (or an install prefix that
# cmake --install made) must hold the files a release holds; its module and
# programs must be stripped and pass the export and import checks; and the
# programs, run from there on the examples it holds, must find the module
# where it was unpacked, print the project version, and run commands on the
# LWO2 and glTF samples, a batch and samplegen's object. An archive is
# unpacked into a folder with a Japanese name and a space. A Windows release
# runs under Wine (in the WINEPREFIX the caller sets).
#
#   scripts/check_release.sh ARCHIVE.tar.gz|ARCHIVE.zip
#   scripts/check_release.sh --linux-prefix DIR | --windows-prefix DIR
#
# Each program run is bounded by RUN_SECONDS (120).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
RUN_SECONDS=${RUN_SECONDS:-120}
VERSION=$(sed -n 's/^project(morphtools VERSION \([0-9][0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")
[ -n "$VERSION" ] || { echo "check_release: no project version in CMakeLists.txt" >&2; exit 1; }

fail() { echo "check_release: $release: $*" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/morphtools-release.XXXXXX")
trap 'rm -rf "$work"' EXIT

case "${1:-}" in
  --linux-prefix|--windows-prefix)
    [ $# -eq 2 ] || { echo "usage: $0 ARCHIVE | --linux-prefix DIR | --windows-prefix DIR" >&2; exit 2; }
    system=${1#--}; system=${system%-prefix}
    release=$2
    top=$(cd "$2" && pwd)
    ;;
  *.tar.gz|*.zip)
    [ $# -eq 1 ] || { echo "usage: $0 ARCHIVE | --linux-prefix DIR | --windows-prefix DIR" >&2; exit 2; }
    release=$1
    [ -f "$release" ] || fail "no such file"
    case "$release" in *.zip) system=windows ;; *) system=linux ;; esac
    name=$(basename "$release"); name=${name%.tar.gz}; name=${name%.zip}
    [ "$name" = "morphtools-$VERSION-$([ $system = windows ] && echo windows-x64 || echo linux-x86_64)" ] ||
      fail "is not named after the project version $VERSION"
    archive=$(cd "$(dirname "$release")" && pwd)/$(basename "$release")
    # A folder named outside any ANSI code page, as a user's folder may be:
    # the programs must still find the module there.
    mkdir "$work/展開 unpacked"
    (cd "$work/展開 unpacked" && cmake -E tar xf "$archive")
    top="$work/展開 unpacked/$name"
    [ -d "$top" ] || fail "does not unpack into one folder $name/"
    ;;
  *)
    echo "usage: $0 ARCHIVE | --linux-prefix DIR | --windows-prefix DIR" >&2
    exit 2
    ;;
esac

# The files a release holds, and where.
if [ "$system" = windows ]; then
  bin=$top module=$top/morphtools.dll doc=$top
  programs=("$top/morphhost.exe" "$top/samplegen.exe")
else
  bin=$top/bin module=$top/lib/morphtools/morphtools.so doc=$top/share/doc/morphtools
  programs=("$top/bin/morphhost" "$top/bin/samplegen")
  [ -f "$top/share/man/man1/morphhost.1" ] || fail "has no share/man/man1/morphhost.1"
  grep -q "\"morphtools $VERSION\"" "$top/share/man/man1/morphhost.1" || fail "its manual page names another version"
fi
for file in "$module" "${programs[@]}" "$doc/README.md" "$doc/LICENSE" "$doc/THIRD_PARTY_NOTICES" \
    "$doc/morphhost.txt" "$doc/morphhost.html" "$doc/examples/sample.lwo" "$doc/examples/sample.glb" \
    "$doc/docs/guide/README.md"; do
  [ -f "$file" ] || fail "has no ${file#"$top"/}"
done
grep -q "morphtools $VERSION" "$doc/morphhost.txt" || fail "its manual page as text names another version"
grep -q "Copyright (c) 2027 the morphtools authors" "$doc/LICENSE" || fail "LICENSE is not the project's"
echo "check_release: $release holds the module, the programs, the manual page, README, LICENSE, notices and examples"

# Stripped, and still exporting the descriptor alone and importing system DLLs only.
for file in "$module" "${programs[@]}"; do
  if [ "$system" = windows ]; then
    ! x86_64-w64-mingw32-objdump -h "$file" | grep -q '\.debug' || fail "${file#"$top"/} has debug sections"
    x86_64-w64-mingw32-nm "$file" 2>&1 | grep -q 'no symbols' || fail "${file#"$top"/} has a symbol table"
  else
    ! readelf -S "$file" | grep -q -E '\.symtab|\.debug' || fail "${file#"$top"/} is not stripped"
  fi
done
if [ "$system" = windows ]; then
  OBJDUMP=x86_64-w64-mingw32-objdump "$ROOT/scripts/check_exports.sh" "$module"
  for file in "${programs[@]}"; do
    OBJDUMP=x86_64-w64-mingw32-objdump "$ROOT/scripts/check_exports.sh" --imports-only "$file"
  done
else
  "$ROOT/scripts/check_exports.sh" "$module"
fi
echo "check_release: the module and the programs are stripped"

# The programs, run from the release in an empty working folder of copies of
# its examples. RUN PROGRAM ARGS... sets $status and $output (standard output
# and error, without carriage returns).
mkdir "$work/run"
cp -R "$doc/examples" "$work/run/examples"
cd "$work/run"
run() {
  local program=$1 attempt
  shift
  for attempt in 1 2 3; do
    status=0
    if [ "$system" = windows ]; then
      timeout "$RUN_SECONDS" env WINEDEBUG=-all wine "$bin/$program.exe" "$@" >"$work/output" 2>&1 || status=$?
    else
      timeout "$RUN_SECONDS" env -u LD_LIBRARY_PATH "$bin/$program" "$@" >"$work/output" 2>&1 || status=$?
    fi
    output=$(tr -d '\r' <"$work/output")
    # A process that Wine failed to start ends at once with nothing printed
    # (a run of ours that fails always says why): it is started again.
    if [ "$system" != windows ] || [ "$status" -eq 0 ] || [ -n "$output" ]; then break; fi
    echo "check_release: $program under Wine ended with status $status and printed nothing; starting it again" >&2
  done
}
expect() {
  local want=$1 text=$2
  shift 2
  [ "$status" -eq "$want" ] || fail "$* ended with status $status (expected $want):
$output"
  [ -z "$text" ] || grep -qF -- "$text" <<<"$output" || fail "$* did not print '$text':
$output"
}

run morphhost --version
expect 0 "morphhost $VERSION" morphhost --version
[ "$(head -n 1 <<<"$output")" = "morphhost $VERSION" ] || fail "--version prints '$(head -n 1 <<<"$output")'"
# The module found where the release was unpacked, not in a build folder.
module_line=$(sed -n 's/^module: //p' <<<"$output")
case "$module_line" in
  *"$(basename "$top")"*"morphtools."*" (8 commands)") ;;
  *) fail "morphhost loaded another module: $module_line" ;;
esac
run morphhost list --names
expect 0 "MorphModAnyAxis" morphhost list --names
[ "$(grep -c . <<<"$output")" -eq 8 ] || fail "morphhost list --names shows $(grep -c . <<<"$output") commands"

run morphhost run Dedud_Aviv examples/sample.lwo --select map:Tall --base on --src1 Tall --dst1 Stretch -o out.lwo
expect 0 "" morphhost run Dedud_Aviv examples/sample.lwo
run morphhost diff examples/sample.lwo out.lwo
expect 1 'map MORF "Stretch": 100 appeared, 0 vanished, 0 changed' morphhost diff examples/sample.lwo out.lwo

run morphhost run MorphModAnyAxis examples/sample.glb --select all \
  --panel 'set map "Smile"; set operation multi; set x off; set z off; set force off; set factor-y -1; accept' \
  -o mirrored.glb
expect 0 "" morphhost run MorphModAnyAxis examples/sample.glb
run morphhost diff examples/sample.glb mirrored.glb
expect 1 'map MORF "Smile"' morphhost diff examples/sample.glb mirrored.glb

run morphhost run round examples/sample.lwo out.lwo --map Wave --digit 2 --output-dir done -j 2 -q
expect 0 "" morphhost run round ... --output-dir done -j 2
[ -f done/sample.lwo ] && [ -f done/out.lwo ] || fail "the batch did not write done/sample.lwo and done/out.lwo"

run samplegen --points 1000 --morphs 2 --absolute 1 --every 2 grid.lwo
expect 0 "" samplegen --points 1000 --morphs 2 --absolute 1 --every 2 grid.lwo
run morphhost run Ruzera_Vazar grid.lwo --map Spot1 --axis z --angle 30 -o grid-out.lwo
expect 0 "" morphhost run Ruzera_Vazar grid.lwo
run morphhost diff grid.lwo grid-out.lwo
expect 1 'map SPOT "Spot1"' morphhost diff grid.lwo grid-out.lwo

echo "check_release: $release runs the examples from where it was unpacked (morphhost $VERSION)"
