#!/usr/bin/env bash
# Makes the release archives with CPack: builds the Linux and the Windows
# module and programs (Release, stripped, without the tests), checks that the
# stripped module files export _mod_descrip alone and that the Windows files
# import system DLLs only, and packs each build:
#
#   bash scripts/release.sh
#       build-release/morphtools-VERSION-linux-x86_64.tar.gz
#       build-release/morphtools-VERSION-windows-x64.zip
#   bash scripts/release.sh --package BUILD_DIR OUT_DIR
#       packs one Release build folder that is already built (the CI's)
#
# VERSION is the project version of CMakeLists.txt, the one place it is set.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# The export and import checks on the stripped files of a build folder, then
# CPack into OUT_DIR.
package() {
  local build=$1 out=$2
  [ -f "$build/CPackConfig.cmake" ] || { echo "release: $build is no configured build folder" >&2; return 1; }
  grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$build/CMakeCache.txt" ||
    { echo "release: $build is not a Release build" >&2; return 1; }
  if [ -f "$build/bin/morphtools.dll" ]; then
    OBJDUMP=x86_64-w64-mingw32-objdump "$ROOT/scripts/check_exports.sh" "$build/bin/morphtools.dll"
    local program
    for program in morphhost samplegen; do
      OBJDUMP=x86_64-w64-mingw32-objdump "$ROOT/scripts/check_exports.sh" --imports-only "$build/bin/$program.exe"
    done
  else
    "$ROOT/scripts/check_exports.sh" "$build/bin/morphtools.so"
  fi
  mkdir -p "$out"
  (cd "$build" && cpack --config CPackConfig.cmake -B "$out")
  # CPack's own working folder is no part of the release.
  rm -rf "$out/_CPack_Packages"
}

if [ "${1:-}" = "--package" ]; then
  [ $# -eq 3 ] || { echo "usage: $0 [--package BUILD_DIR OUT_DIR]" >&2; exit 2; }
  package "$2" "$(mkdir -p "$3" && cd "$3" && pwd)"
  exit 0
fi
[ $# -eq 0 ] || { echo "usage: $0 [--package BUILD_DIR OUT_DIR]" >&2; exit 2; }

# shellcheck source=scripts/prereqs.sh
source "$ROOT/scripts/prereqs.sh"
install_packages "${LINUX_BUILD_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" "${RELEASE_PACKAGES[@]}"
OUT=${RELEASE_DIR:-$ROOT/build-release}
JOBS=${JOBS:-$(nproc)}
targets=(--target morphtools morphhost samplegen manual)
cmake -S "$ROOT" -B "$OUT/linux" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORPHTOOLS_TESTS=OFF
cmake --build "$OUT/linux" -j "$JOBS" "${targets[@]}"
package "$OUT/linux" "$OUT"
cmake -S "$ROOT" -B "$OUT/windows" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORPHTOOLS_TESTS=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake"
cmake --build "$OUT/windows" -j "$JOBS" "${targets[@]}"
package "$OUT/windows" "$OUT"
ls -l "$OUT"/morphtools-*
