#!/usr/bin/env bash
# Makes the glTF fixtures that other programs write, from the plain sample
# (examples/sample.glb), with the glTF-Transform CLI at the version pinned in
# scripts/gltf/package-lock.json (installed into TOOLS_DIR with `npm ci`, as
# the validator is):
#   sample-quantized.glb      `quantize`: KHR_mesh_quantization, positions
#                             and targets as normalised shorts, the
#                             dequantising transform in the nodes
#   sample-meshopt.glb        `meshopt` (level high): EXT_meshopt_compression
#                             over quantised data, a fallback buffer
#   sample-meshopt-medium.glb `meshopt --level medium`
#   *.dequantized.glb         each of the three dequantised and decompressed by
#                             the same CLI: what a reader of it must see
#   sample-pair.gltf + .bin   `copy` to a .gltf: its buffer in a file beside it
# The glTF tests read them from the folder that MORPHTOOLS_GLTF_FIXTURES names.
#
#   scripts/gltf/make_fixtures.sh TOOLS_DIR OUT_DIR
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
tools=$1
out=$2

mkdir -p "$tools"
if ! cmp -s "$ROOT/scripts/gltf/package-lock.json" "$tools/package-lock.json" || [ ! -x "$tools/node_modules/.bin/gltf-transform" ]; then
  cp "$ROOT/scripts/gltf/package.json" "$ROOT/scripts/gltf/package-lock.json" "$tools/"
  (cd "$tools" && npm ci --no-audit --no-fund --loglevel=error)
fi
transform=$tools/node_modules/.bin/gltf-transform
rm -rf "$out"
mkdir -p "$out"
sample=$ROOT/examples/sample.glb
run() { "$transform" "$@" >/dev/null; }
run quantize "$sample" "$out/sample-quantized.glb"
run meshopt "$sample" "$out/sample-meshopt.glb"
run meshopt --level medium "$sample" "$out/sample-meshopt-medium.glb"
for name in sample-quantized sample-meshopt sample-meshopt-medium; do
  run dequantize "$out/$name.glb" "$out/$name.dequantized.glb"
done
run copy "$sample" "$out/sample-pair.gltf"
# What was made is what the tests expect: the extensions are there.
grep -q KHR_mesh_quantization "$out/sample-quantized.glb"
grep -q EXT_meshopt_compression "$out/sample-meshopt.glb"
[ -f "$out/sample-pair.bin" ]
echo "make_fixtures: $(ls "$out" | wc -l) files in $out ($("$transform" --version 2>/dev/null | head -n 1))"
