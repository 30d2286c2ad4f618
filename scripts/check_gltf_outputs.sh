#!/usr/bin/env bash
# Checks the .glb and .gltf files the glTF tests wrote with the Khronos glTF
# validator and glTF-Transform (npm's gltf-validator and @gltf-transform at
# the versions pinned in scripts/gltf/package-lock.json, installed into the
# build folder): no errors and no warnings in any, a planted stale `min` is
# reported (so the check can fail), and glTF-Transform reads every file back.
# Given a second folder (the Windows build's outputs), also checks that both
# builds wrote the same files byte for byte.
#
#   scripts/check_gltf_outputs.sh VALIDATOR_DIR LINUX_OUTPUTS [WINDOWS_OUTPUTS]
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tools=$1
linux=$2
windows=${3:-}

if [ -n "$windows" ]; then
  count=0
  for file in "$linux"/*.glb "$linux"/*.gltf "$linux"/*.bin; do
    [ -e "$file" ] || continue
    name=$(basename "$file")
    [ -f "$windows/$name" ] || { echo "check_gltf_outputs: the Windows build wrote no $name" >&2; exit 1; }
    cmp "$file" "$windows/$name"
    count=$((count + 1))
  done
  [ "$count" -gt 0 ] || { echo "check_gltf_outputs: no glTF files in $linux" >&2; exit 1; }
  [ "$(ls "$windows"/*.glb "$windows"/*.gltf "$windows"/*.bin 2>/dev/null | wc -l)" -eq "$count" ] ||
    { echo "check_gltf_outputs: the builds wrote different sets of files" >&2; exit 1; }
  echo "check_gltf_outputs: the Linux and Windows builds wrote the same $count glTF files byte for byte"
  exit 0
fi

mkdir -p "$tools"
if ! cmp -s "$ROOT/scripts/gltf/package-lock.json" "$tools/package-lock.json" || [ ! -d "$tools/node_modules/gltf-validator" ]; then
  cp "$ROOT/scripts/gltf/package.json" "$ROOT/scripts/gltf/package-lock.json" "$tools/"
  (cd "$tools" && npm ci --no-audit --no-fund --loglevel=error)
fi
export NODE_PATH=$tools/node_modules
validate=$ROOT/scripts/gltf/validate.js
ls "$linux"/*.glb >/dev/null
node "$validate" "$linux"
node "$ROOT/scripts/gltf/inspect.js" "$linux"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
node "$validate" --plant-stale-min "$ROOT/examples/sample.glb" "$work/stale-min.glb"
node "$validate" --expect ACCESSOR_MIN_MISMATCH "$work/stale-min.glb"
