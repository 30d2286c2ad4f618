#!/usr/bin/env bash
# Writes morphhost's help pages into the README and the pages of docs/: each
# code block that starts with a line "$ morphhost help TOPIC" gets, under that
# line, what the program prints for it (at 80 columns, as into a pipe). The
# morphhost tests fail when a page shows another text than the program's.
#
#   scripts/update_docs_help.sh BIN_DIR
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
[ $# -eq 1 ] || { echo "usage: $0 BIN_DIR" >&2; exit 2; }
morphhost=$(cd "$1" && pwd)/morphhost
[ -x "$morphhost" ] || { echo "update_docs_help: no morphhost in $1" >&2; exit 1; }

pages=("$ROOT/README.md")
while IFS= read -r -d '' page; do pages+=("$page"); done < <(find "$ROOT/docs" -name '*.md' -print0 | sort -z)

for page in "${pages[@]}"; do
  out=$(mktemp)
  inside="" replacing=""
  while IFS= read -r line || [ -n "$line" ]; do
    if [[ $line == '```'* ]]; then
      if [ -n "$inside" ]; then inside="" replacing=""; else inside=1; fi
      printf '%s\n' "$line" >>"$out"
      continue
    fi
    if [ -n "$replacing" ]; then continue; fi
    printf '%s\n' "$line" >>"$out"
    if [ "$inside" = 1 ] && [[ $line =~ ^\$\ morphhost\ help\ ([A-Za-z0-9_]+)$ ]]; then
      "$morphhost" help "${BASH_REMATCH[1]}" >>"$out"
      replacing=1
    fi
    [ "$inside" = 1 ] && inside=2
  done <"$page"
  if cmp -s "$out" "$page"; then rm -f "$out"; else cat "$out" >"$page"; rm -f "$out"; echo "update_docs_help: ${page#"$ROOT"/}"; fi
done
