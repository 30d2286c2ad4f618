#!/usr/bin/env bash
# Builds morphhost and the module (Linux, Release) and runs a command on the
# bundled sample object: shows the object, sets the selected points' values in
# its absolute morph "Tall" to their base positions, and shows the result.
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

# Status 1 means the command showed a warning or an error (printed on
# standard error); the object is still written.
step "morphhost run SetAbsMorphVal examples/sample.lwo --current-morph Tall --select 0-99"
rm -f "$OUTPUT" "$REPORT"
status=0
"$MORPHHOST" run SetAbsMorphVal "$SAMPLE" --current-morph Tall --select 0-99 \
  -o "$OUTPUT" --report "$REPORT" || status=$?
echo "morphhost exit status: $status"
[ "$status" -le 1 ] || exit "$status"

step "morphhost info of the result ($OUTPUT)"
"$MORPHHOST" info "$OUTPUT"
step "report of the run ($REPORT)"
cat "$REPORT"
trap - EXIT
