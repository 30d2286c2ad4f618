#!/bin/sh
# Makes sure the LWO2 files of Debian's assimp-testmodels package are there:
# the round-trip test walks them all. Installs the package when it is missing.
dir=/usr/share/assimp/models/LWO/LWO2
[ -d "$dir" ] && exit 0
echo "lwo2 models: $dir is missing; installing assimp-testmodels"
if [ "$(id -u)" = 0 ]; then
  as_root=""
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  as_root="sudo -n"
else
  echo "lwo2 models: not root and no sudo: install assimp-testmodels by hand" >&2
  exit 1
fi
if command -v apt-get >/dev/null 2>&1; then
  export DEBIAN_FRONTEND=noninteractive
  $as_root apt-get install -y --no-install-recommends assimp-testmodels ||
    { $as_root apt-get update && $as_root apt-get install -y --no-install-recommends assimp-testmodels; }
fi
[ -d "$dir" ] || { echo "lwo2 models: $dir is still missing" >&2; exit 1; }
