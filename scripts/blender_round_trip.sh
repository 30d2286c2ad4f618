#!/usr/bin/env bash
# Blender reads back what morphhost wrote: one run of each command family on
# examples/sample.glb (Apply_Morphs, RozezEredaDaror, MorphModAnyAxis adding
# a target to a mesh, Scale_Morph with the base shape, Ruzera_Vazar), each
# output imported by Blender's glTF importer and its shape keys, their values
# and the base shape compared with the file (scripts/gltf/blender_check.py).
# Bounded in time (BLENDER_SECONDS, 600 by default).
#
#   scripts/blender_round_trip.sh LINUX_BIN_DIR
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
morphhost=$(cd "$1" && pwd)/morphhost
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sample=$ROOT/examples/sample.glb

"$morphhost" run Apply_Morphs "$sample" --select all \
  --panel 'set slot1 "Smile"; set pct1 50; set slot2 "Wave"; accept' -o "$work/apply.glb"
"$morphhost" run RozezEredaDaror "$sample" --select all \
  --panel 'set all on; set digit 2; accept' -o "$work/round.glb"
"$morphhost" run Dedud_Aviv "$sample" --select all \
  --panel 'set mode relative; set src1 "Smile"; set src2 "Wave"; set dst1 "Blink"; accept' -o "$work/diff.glb"
"$morphhost" run MorphModAnyAxis "$sample" --select 0-9 \
  --panel 'set #0 "Fist"; set #2 0; set #4 0; set #14 0.5; accept' -o "$work/axis.glb"
"$morphhost" run Scale_Morph "$sample" \
  --panel 'set 0x8002 "Smile"; set 0x8008 2; set 0x8003 "ゼロ"; set 0x8005 1; accept' -o "$work/scale.glb"
"$morphhost" run Ruzera_Vazar "$sample" \
  --panel 'set 0x8002 "Wave"; set 0x800b 1; set 0x800a 90; set 0x8005 1; accept' -o "$work/rotate.glb"

timeout "${BLENDER_SECONDS:-600}" blender -b --factory-startup --python-exit-code 1 \
  -P "$ROOT/scripts/gltf/blender_check.py" -- "$work"/*.glb 2>&1 | grep -E '^blender_check|Error|Traceback'
