#!/usr/bin/env bash
# Builds morphhost and the module (Linux, Release) and runs a command on the
# bundled sample object: shows the object, turns its absolute morph "Tall" into
# a relative morph with Dedud_Aviv (panel answered by a script), and shows the
# result.
#
#   bash scripts/demo.sh         writes build-demo/sample-out.lwo and
#                                build-demo/sample-report.json
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
# shellcheck source=scripts/prereqs.sh
source "$ROOT/scripts/prereqs.sh"

BUILD_DIR=${BUILD_DIR:-$ROOT/build-demo}
SAMPLE=$ROOT/examples/sample.lwo
OUTPUT=$BUILD_DIR/sample-out.lwo
REPORT=$BUILD_DIR/sample-report.json

step() { echo; echo "==== demo: $*"; }
trap 'status=$?; [ $status -eq 0 ] || echo "==== demo: FAILED (status $status)" >&2' EXIT

step "installing missing build packages"
install_packages "${LINUX_BUILD_PACKAGES[@]}"

step "building morphhost and the module (Release)"
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORPHTOOLS_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target morphhost morphtools
MORPHHOST=$BUILD_DIR/bin/morphhost

step "morphhost list"
"$MORPHHOST" list

step "morphhost info examples/sample.lwo"
"$MORPHHOST" info "$SAMPLE"

# Dedud_Aviv (short name diff) with the base shape on turns the absolute
# morph "Tall" into the relative morph "Stretch" (empty in the sample): the
# panel's controls base, src1 and dst1 are given as options (morphhost help
# diff names them), and the panel is accepted after them.
# Status 1 means the command showed a warning or an error (printed on
# standard error); the object is still written.
step "morphhost run diff examples/sample.lwo --select map:Tall --base on --src1 Tall --dst1 Stretch"
rm -f "$OUTPUT" "$REPORT"
status=0
"$MORPHHOST" run diff "$SAMPLE" --select map:Tall --base on --src1 Tall --dst1 Stretch \
  -o "$OUTPUT" --report "$REPORT" || status=$?
echo "morphhost exit status: $status"
[ "$status" -le 1 ] || exit "$status"

step "morphhost info of the result ($OUTPUT)"
"$MORPHHOST" info "$OUTPUT"
# The whole report also records every panel control; the summary lines are
# what the run did to the object.
step "summary of the run's report ($REPORT)"
grep -E '"(activationResult|messages|pointsMoved|valuesWritten|hostFaults)"' "$REPORT"
trap - EXIT
