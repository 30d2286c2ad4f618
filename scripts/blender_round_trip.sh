#!/usr/bin/env bash
# Blender reads back what morphhost wrote: one run of each command family on
# examples/sample.glb (Apply_Morphs, RozezEredaDaror, MorphModAnyAxis adding
# a target to a mesh, Scale_Morph with the base shape, Ruzera_Vazar), and runs
# on a studio object that Blender makes and exports itself
# (scripts/gltf/blender_fixture.py: normals, tangents, UVs, targets with
# normal displacements, an animation of the weights, a transformed node);
# each output imported by Blender's glTF importer and its shape keys, their
# values, the base shape, the normals and the animation compared with the
# file (scripts/gltf/blender_check.py), with what FILE.expect.json says more.
# Also a run on the sample as a .gltf with its buffer file beside it, and,
# given the folder of the glTF-Transform fixtures (scripts/gltf/make_fixtures.sh),
# one on the quantised sample. Bounded in time (BLENDER_SECONDS, 600 by
# default, for each Blender run).
#
#   scripts/blender_round_trip.sh LINUX_BIN_DIR [FIXTURES_DIR]
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
morphhost=$(cd "$1" && pwd)/morphhost
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sample=$ROOT/examples/sample.glb

timeout "${BLENDER_SECONDS:-600}" blender -b --factory-startup --python-exit-code 1 \
  -P "$ROOT/scripts/gltf/blender_fixture.py" -- "$work/studio.glb" 2>&1 | grep -E 'Error|Traceback' || true
[ -s "$work/studio.glb" ] || { echo "blender_round_trip: Blender made no studio object" >&2; exit 1; }
studio=$work/studio.glb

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

# The studio object as exported, and rounded: its normals agree with its faces.
"$morphhost" run round "$studio" --map Squash --digit 3 -q -o "$work/studio-round.glb"
for name in studio studio-round; do
  echo '{"Ball": {"facesAgree": 0.95, "animatedKeys": ["Squash", "Bulge", "Lean"]}}' > "$work/$name.expect.json"
done

# The sample as a .gltf and its .bin, written back as a pair; the quantised sample.
"$(dirname "$morphhost")/samplegen" --gltf "$work/pair.gltf"
mkdir "$work/out"
"$morphhost" run scale "$work/pair.gltf" --map Wave --scale 0.5 --preset zero -q -o "$work/out/pair.gltf"
if [ -n "${2:-}" ]; then
  "$morphhost" run scale "$2/sample-quantized.glb" --map Wave --scale 0.5 --preset zero -q -o "$work/quantized.glb"
fi

timeout "${BLENDER_SECONDS:-600}" blender -b --factory-startup --python-exit-code 1 \
  -P "$ROOT/scripts/gltf/blender_check.py" -- "$work"/*.glb "$work/out/pair.gltf" 2>&1 | grep -E '^blender_check|Error|Traceback'
