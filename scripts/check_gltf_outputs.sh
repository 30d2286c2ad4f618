#!/usr/bin/env bash
# Checks the .glb files the glTF tests wrote with the Khronos glTF validator
# (npm's gltf-validator at the version pinned in scripts/gltf/package-lock.json,
# installed into the build folder): no errors and no warnings in any, and a
# planted stale `min` is reported (so the check can fail). Given a second
# folder (the Windows build's outputs), also checks that both builds wrote
# the same files byte for byte.
#
#   scripts/check_gltf_outputs.sh VALIDATOR_DIR LINUX_OUTPUTS [WINDOWS_OUTPUTS]
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tools=$1
linux=$2
windows=${3:-}

if [ -n "$windows" ]; then
  count=0
  for file in "$linux"/*.glb; do
    name=$(basename "$file")
    [ -f "$windows/$name" ] || { echo "check_gltf_outputs: the Windows build wrote no $name" >&2; exit 1; }
    cmp "$file" "$windows/$name"
    count=$((count + 1))
  done
  [ "$count" -gt 0 ] || { echo "check_gltf_outputs: no .glb files in $linux" >&2; exit 1; }
  [ "$(ls "$windows"/*.glb | wc -l)" -eq "$count" ] || { echo "check_gltf_outputs: the builds wrote different sets of files" >&2; exit 1; }
  echo "check_gltf_outputs: the Linux and Windows builds wrote the same $count .glb files byte for byte"
  exit 0
fi

mkdir -p "$tools"
cp "$ROOT/scripts/gltf/package.json" "$ROOT/scripts/gltf/package-lock.json" "$tools/"
(cd "$tools" && npm ci --no-audit --no-fund --loglevel=error)
export NODE_PATH=$tools/node_modules
validate=$ROOT/scripts/gltf/validate.js
ls "$linux"/*.glb >/dev/null
node "$validate" "$linux"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
node "$validate" --plant-stale-min "$ROOT/examples/sample.glb" "$work/stale-min.glb"
node "$validate" --expect ACCESSOR_MIN_MISMATCH "$work/stale-min.glb"
