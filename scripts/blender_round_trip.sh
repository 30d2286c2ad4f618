#!/usr/bin/env bash
# Blender reads back what morphhost wrote: one run of each command family on
# examples/sample.glb (Apply_Morphs, RozezEredaDaror, MorphModAnyAxis adding
# a target to a mesh, Scale_Morph with the base shape, Ruzera_Vazar), and runs
# on a studio object that Blender makes and exports itself
# (scripts/gltf/blender_fixture.py: normals, tangents, UVs, targets with
# normal displacements, an animation of the weights, a transformed node);
# each output imported by Blender's glTF importer and its shape keys, their
# values, the base shape, the normals and the animation compared with the
# file (scripts/gltf/blender_check.py), with what FILE.expect.json says more:
# normals that agree with the faces after a turn, a scale and a bake, a
# renamed target's index and default weight, a deleted target's animation,
# a copied target, and a mesh whose every target was deleted.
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

# The sample's base shape turned, scaled and baked: its normals follow the faces.
for name in apply scale rotate; do
  echo '{"Head": {"facesAgree": 0.95}}' > "$work/$name.expect.json"
done

# The studio object as exported, rounded, and its base shape turned, scaled
# and baked: its normals agree with its faces.
ball='--layers 1 -q'
"$morphhost" run round "$studio" --map Squash --digit 3 -q -o "$work/studio-round.glb"
"$morphhost" run rotate "$studio" $ball --map Squash --axis z --angle 30 --shape on -o "$work/studio-rotate.glb"
"$morphhost" run scale "$studio" $ball --map Squash --per-axis on --scales 1.5,1,0.7 --preset zero --shape on \
  -o "$work/studio-scale.glb"
"$morphhost" run apply "$studio" $ball --slot1 Squash --pct1 100 --slot2 Bulge --pct2 50 -o "$work/studio-bake.glb"
for name in studio studio-round studio-rotate studio-scale studio-bake; do
  echo '{"Ball": {"facesAgree": 0.95, "animatedKeys": ["Squash", "Bulge", "Lean"]}}' > "$work/$name.expect.json"
done
# The sphere far from the origin turned in the scene: its normals follow too.
"$morphhost" run rotate "$studio" --layers 3 -q --map Drift --axis z --angle 30 --centre 300,0,0 --shape on \
  --space world -o "$work/studio-far.glb"
echo '{"Far": {"facesAgree": 0.95}}' > "$work/studio-far.expect.json"
# A renamed target keeps its index and default weight; a deleted one leaves
# the animation, which still drives the others.
"$morphhost" map rename "$studio" Bulge Swell -o "$work/studio-rename.glb"
echo '{"Ball": {"keys": ["Squash", "Swell", "Lean"], "values": [0, 0.25, 0], "animatedKeys": ["Squash", "Swell", "Lean"]}}' \
  > "$work/studio-rename.expect.json"
"$morphhost" map delete "$studio" Lean -o "$work/studio-delete.glb"
echo '{"Ball": {"keys": ["Squash", "Bulge"], "values": [0, 0.25], "animatedKeys": ["Squash", "Bulge"]}}' \
  > "$work/studio-delete.expect.json"

# Every target of the animated mesh deleted: no shape key is left, and the
# action that drove them is gone with them (Blender imports the file). A copy
# of a target is a shape key of its own, driven by the action too.
printf 'load "%s"\nmap delete Squash\nmap delete Bulge\nmap delete Lean\nsave "%s"\n' "$studio" "$work/studio-nokeys.glb" |
  "$morphhost" session -
echo '{"Ball": {"keys": []}}' > "$work/studio-nokeys.expect.json"
"$morphhost" map copy "$studio" Bulge Swell -o "$work/studio-copy.glb"
echo '{"Ball": {"keys": ["Squash", "Bulge", "Lean", "Swell"], "animatedKeys": ["Squash", "Bulge", "Lean", "Swell"]}}' \
  > "$work/studio-copy.expect.json"

# The sample as a .gltf and its .bin, written back as a pair; the quantised sample.
"$(dirname "$morphhost")/samplegen" --gltf "$work/pair.gltf"
mkdir "$work/out"
"$morphhost" run scale "$work/pair.gltf" --map Wave --scale 0.5 --preset zero -q -o "$work/out/pair.gltf"
if [ -n "${2:-}" ]; then
  "$morphhost" run scale "$2/sample-quantized.glb" --map Wave --scale 0.5 --preset zero -q -o "$work/quantized.glb"
fi

timeout "${BLENDER_SECONDS:-600}" blender -b --factory-startup --python-exit-code 1 \
  -P "$ROOT/scripts/gltf/blender_check.py" -- "$work"/*.glb "$work/out/pair.gltf" 2>&1 | grep -E '^blender_check|Error|Traceback'
