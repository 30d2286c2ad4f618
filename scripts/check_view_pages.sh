#!/usr/bin/env bash
# The pages of morphhost view:
#   1. installs the page's npm packages (three.js, esbuild, playwright-core, at
#      the versions of tools/morphhost/view/web/package-lock.json) into the
#      build folder with `npm ci`; no browser is downloaded;
#   2. rebuilds the page template from its sources and fails when it differs
#      from the committed tools/morphhost/view/web/template.html;
#   3. runs the browser tests (tests/browser/view_test.mjs) in Debian's
#      chromium on pages written by the Linux build, bounded in time; the
#      pages and screenshots are left in WORK_DIR/pages.
# Given a Windows build's bin folder too, checks instead that the Windows
# morphhost (under Wine) writes the same pages byte for byte as the Linux one.
#
#   scripts/check_view_pages.sh WORK_DIR LINUX_BIN [WINDOWS_BIN]
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=$1
linux=$2
windows=${3:-}
web=$ROOT/tools/morphhost/view/web
mkdir -p "$work"
work=$(cd "$work" && pwd)
linux=$(cd "$linux" && pwd)
[ -z "$windows" ] || windows=$(cd "$windows" && pwd)

# The pages both builds write, from the same inputs (named alike, in the
# working folder): an object of each format, the two compared, and a run's
# before and after.
write_pages() {
  local folder=$1
  shift
  mkdir -p "$folder"
  "$@" view sample.glb -o "$folder/sample-glb.html"
  "$@" view sample.lwo -o "$folder/sample-lwo.html"
  "$@" view sample.lwo sample.glb -o "$folder/two-formats.html"
  "$@" run scale sample.glb --map Smile --scale 2 --view "$folder/scaled.html" -q
}

if [ -n "$windows" ]; then
  wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
  rm -rf "$work/both"
  mkdir -p "$work/both"
  cp "$ROOT/examples/sample.glb" "$ROOT/examples/sample.lwo" "$work/both/"
  cd "$work/both"
  write_pages linux "$linux/morphhost"
  write_pages windows "$wine" "$windows/morphhost.exe"
  count=0
  for page in linux/*.html; do
    cmp "$page" "windows/$(basename "$page")"
    count=$((count + 1))
  done
  echo "check_view_pages: the Linux and Windows builds wrote the same $count pages byte for byte"
  exit 0
fi

cp "$web/package.json" "$web/package-lock.json" "$work/"
(cd "$work" && npm ci --no-audit --no-fund --loglevel=error)
export VIEW_NODE_MODULES=$work/node_modules

node "$web/build.mjs" "$work/template.html"
if ! cmp "$work/template.html" "$web/template.html"; then
  echo "check_view_pages: tools/morphhost/view/web/template.html is not what its sources build;" \
    "rebuild it (cd tools/morphhost/view/web && npm ci && node build.mjs) and commit it" >&2
  exit 1
fi
echo "check_view_pages: the committed template is what its sources build"

command -v chromium >/dev/null || { echo "check_view_pages: no chromium on PATH" >&2; exit 1; }
export VIEW_BIN=$linux VIEW_OUT=$work/pages
# The whole browser run is bounded: 2 cores take about a minute.
timeout 600 node --test --test-timeout=240000 "$ROOT/tests/browser/view_test.mjs"
