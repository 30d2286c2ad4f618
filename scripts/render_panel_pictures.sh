#!/usr/bin/env bash
# Draws the panel of every command of the module that shows one, on the
# sample object, with morphhost --panel-image, renders each picture of a
# panel as it opened to PNG with rsvg-convert, and checks that each PNG has
# the size the SVG gives.
#
#   scripts/render_panel_pictures.sh BIN_DIR OUT_DIR
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
morphhost=$(cd "$1" && pwd)/morphhost
out=$2
rm -rf "$out"
mkdir -p "$out"

# The big-endian 32-bit number at byte $2 of file $1.
be32() { od -An -tu1 -j "$2" -N4 "$1" | awk '{ print (($1 * 256 + $2) * 256 + $3) * 256 + $4 }'; }

count=0
for command in $("$morphhost" list --names); do
  # The sample's relative morph "Stretch" as the current morph, for commands
  # that need one; a command's warnings do not matter here.
  "$morphhost" run "$command" "$ROOT/examples/sample.lwo" --current-morph Stretch \
    --panel-image "$out/$command" --panel cancel >/dev/null 2>&1 || true
  for svg in "$out/$command"/*-opened.svg; do
    [ -e "$svg" ] || continue
    png=${svg%.svg}.png
    rsvg-convert "$svg" -o "$png"
    width=$(sed -n 's/^<svg [^>]*width="\([0-9]*\)".*/\1/p' "$svg")
    height=$(sed -n 's/^<svg [^>]*height="\([0-9]*\)".*/\1/p' "$svg")
    if [ "$(be32 "$png" 16)" != "$width" ] || [ "$(be32 "$png" 20)" != "$height" ]; then
      echo "render_panel_pictures: $png is $(be32 "$png" 16)x$(be32 "$png" 20), not ${width}x$height" >&2
      exit 1
    fi
    echo "render_panel_pictures: $command: $(basename "$png") ${width}x$height"
    count=$((count + 1))
  done
done
if [ "$count" -eq 0 ]; then
  echo "render_panel_pictures: no panel was drawn" >&2
  exit 1
fi

# The README's picture: the Dedud_Aviv panel as the README's example run
# closed it (committed as docs/images/dedud-aviv-example.png).
example=$out/readme-example
mkdir -p "$example"
(cd "$example" && "$morphhost" run Dedud_Aviv "$ROOT/examples/sample.lwo" --select map:Tall --base on \
  --src1 Tall --dst1 Stretch --panel-image . -o out.lwo >/dev/null)
rsvg-convert "$example/01-Dedud_Aviv-closed.svg" -o "$example/dedud-aviv-example.png"
echo "render_panel_pictures: the README's example: $example/dedud-aviv-example.png"
