#!/usr/bin/env bash
# The whole check of the project on a Debian machine:
#   1. installs the missing build, test and cross-build packages;
#   2. builds for Linux (Debug, AddressSanitizer and UndefinedBehaviorSanitizer)
#      and runs every test suite;
#   3. cross builds for Windows and runs the same suites under Wine;
#   4. checks that each module file exports _mod_descrip alone and that the
#      DLL and the Windows programs import system DLLs only;
#   5. builds the Linux programs and the benchmarks (Release, stripped),
#      without measuring; makes the release archives of both builds with
#      CPack, unpacks each into an empty folder and runs the examples from
#      there (the Windows one under Wine), and does the same with
#      cmake --install to a prefix;
#   5a. runs the GNU parallel recipe of docs/many-objects.md over ssh to an
#      sshd of its own on 127.0.0.1 and compares its outputs with a single run;
#   5b. runs morphhost of the release build under address-space limits
#      (ulimit -v), where memory runs out in reading, in a host service and in
#      writing;
#   6. builds the LWO2 fuzz target with clang and runs it for a bounded time
#      (FUZZ_SECONDS, 60 by default, 30 on two cores or fewer);
#   7. makes the quantised, meshopt-compressed and .gltf fixtures with the
#      glTF-Transform CLI (before the tests, which read them), checks every .glb
#      the glTF tests wrote with the Khronos glTF validator,
#      compares the two builds' .glb outputs byte for byte, and has Blender
#      import what morphhost wrote (bounded by BLENDER_SECONDS, 600 by default);
#   8. rebuilds the view page's template from its sources (npm ci) and compares
#      it with the committed one, opens pages morphhost view wrote in Debian's
#      chromium (screenshots in BUILD_ROOT/view-pages/pages/screenshots/), and
#      compares the two builds' pages byte for byte.
# Every step runs even when an earlier, unrelated one failed; the script ends
# with the list of failed steps and a non-zero status when there was one.
#
#   bash scripts/ci.sh            build folders under build-ci/
#   BUILD_ROOT=/tmp/ci bash scripts/ci.sh
set -uo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
# shellcheck source=scripts/prereqs.sh
source "$ROOT/scripts/prereqs.sh"

BUILD_ROOT=${BUILD_ROOT:-$ROOT/build-ci}
LINUX_DIR=$BUILD_ROOT/linux
WINDOWS_DIR=$BUILD_ROOT/windows
RELEASE_DIR=$BUILD_ROOT/release
ARCHIVE_DIR=$BUILD_ROOT/archives
JOBS=${JOBS:-$(nproc)}
# A test program that hangs fails after this many seconds.
TEST_TIMEOUT=${TEST_TIMEOUT:-900}
FUZZ_DIR=$BUILD_ROOT/fuzz
# The Node tools of the glTF checks (validator, glTF-Transform) and the
# fixtures glTF-Transform makes, which both legs' glTF tests read.
GLTF_TOOLS_DIR=$BUILD_ROOT/gltf-validator
export MORPHTOOLS_GLTF_FIXTURES=$BUILD_ROOT/gltf-fixtures
if [ "$(nproc)" -le 2 ]; then
  FUZZ_SECONDS=${FUZZ_SECONDS:-30}
else
  FUZZ_SECONDS=${FUZZ_SECONDS:-60}
fi

FAILED_STEPS=()
SKIPPED_STEPS=()
declare -A STEP_OK=()
TOTAL_PASSED=0
TOTAL_FAILED=0

# Runs one step in a subshell with errexit, so that any failing command
# inside fails the step; records the result.
run_step() {
  local name=$1
  shift
  echo
  echo "==== ci: $name"
  ( set -euo pipefail; "$@" )
  local status=$?
  if [ $status -eq 0 ]; then
    STEP_OK[$name]=1
    echo "==== ci: $name: ok"
  else
    FAILED_STEPS+=("$name")
    echo "==== ci: FAILED step: $name (status $status)" >&2
  fi
  return 0
}

# Runs a step only when the steps it needs succeeded.
run_step_after() {
  local needed=$1 name=$2
  shift 2
  if [ -z "${STEP_OK[$needed]:-}" ]; then
    SKIPPED_STEPS+=("$name")
    echo
    echo "==== ci: skipped $name: '$needed' failed" >&2
    return 0
  fi
  run_step "$name" "$@"
}

install_prereqs() {
  install_packages "${LINUX_BUILD_PACKAGES[@]}" "${LINUX_TEST_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" \
    "${FUZZ_PACKAGES[@]}" "${GLTF_PEER_PACKAGES[@]}" "${BLENDER_PACKAGES[@]}" "${RELEASE_PACKAGES[@]}" \
    "${PARALLEL_PACKAGES[@]}" "${VIEW_PAGE_PACKAGES[@]}"
}

make_gltf_fixtures() {
  bash "$ROOT/scripts/gltf/make_fixtures.sh" "$GLTF_TOOLS_DIR" "$MORPHTOOLS_GLTF_FIXTURES"
}

configure_linux() {
  cmake -S "$ROOT" -B "$LINUX_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMORPHTOOLS_SANITIZE=ON
}

# Builds are run to the end (-k 0) so that one broken file shows every other
# error too, and the programs that did build are still tested.
build_linux() {
  cmake --build "$LINUX_DIR" -j "$JOBS" -- -k 0
}

# Runs ctest in a build folder, keeps its log for the summary, and fails when
# a test failed or when there is no test at all.
run_ctest() {
  local dir=$1 log=$1/ctest.log
  ctest --test-dir "$dir" --output-on-failure --timeout "$TEST_TIMEOUT" -j "$JOBS" 2>&1 | tee "$log"
  local status=${PIPESTATUS[0]}
  if grep -q "No tests were found" "$log"; then
    echo "ci: no tests in $dir" >&2
    return 1
  fi
  return "$status"
}

test_linux() {
  # The module is dlopen'd by the test programs: slow unwinding gives leak
  # reports whole stacks through it. Stack use after return: a panel's item
  # list built in a function frame that has returned is reported when the
  # toolkit reads it.
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:fast_unwind_on_malloc=0:detect_stack_use_after_return=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  run_ctest "$LINUX_DIR"
}

configure_windows() {
  cmake -S "$ROOT" -B "$WINDOWS_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake"
}

build_windows() {
  cmake --build "$WINDOWS_DIR" -j "$JOBS" -- -k 0
}

# Wine settings for the Windows leg: a prefix of its own inside the build
# folder, no debug chatter, no windows (console programs need no display).
wine_environment() {
  export WINEPREFIX=$WINDOWS_DIR/wine-prefix
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml,winedbg.exe=d"
  unset DISPLAY WAYLAND_DISPLAY
}

# The wineserver of our prefix, stopped when the Windows leg ends.
stop_wineserver() {
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    wineserver -k >/dev/null 2>&1 || true
  fi
}

test_windows() {
  if ! grep -Eq '^MORPHTOOLS_WINE:FILEPATH=/' "$WINDOWS_DIR/CMakeCache.txt"; then
    echo "ci: the Windows build found no Wine to run its tests" >&2
    return 1
  fi
  wine_environment
  trap stop_wineserver EXIT
  make_wine_prefix
  run_ctest "$WINDOWS_DIR"
}

# The Wine prefix of the Windows leg, made when it is not there yet.
make_wine_prefix() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "ci: creating the Wine prefix $WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w
    [ -f "$WINEPREFIX/system.reg" ] || { echo "ci: wineboot made no prefix" >&2; return 1; }
  fi
}

# morphhost's manual page renders without a warning.
check_manual_page() {
  local warnings
  warnings=$(groff -man -Tutf8 -ww -z "$ROOT/tools/morphhost/morphhost.1" 2>&1)
  if [ -n "$warnings" ]; then
    echo "$warnings" >&2
    return 1
  fi
  echo "ci: tools/morphhost/morphhost.1 renders without warnings"
}

# One SVG picture of each panel the module shows renders to a PNG of the
# panel's size.
render_panel_pictures() {
  bash "$ROOT/scripts/render_panel_pictures.sh" "$LINUX_DIR/bin" "$BUILD_ROOT/panel-pictures"
}

check_linux_exports() {
  "$ROOT/scripts/check_exports.sh" "$LINUX_DIR/bin/morphtools.so"
}

# Japanese file names, map names and panel texts on the command line give the
# same bytes from both builds.
check_unicode_names() {
  wine_environment
  trap stop_wineserver EXIT
  bash "$ROOT/scripts/check_unicode_names.sh" "$LINUX_DIR/bin" "$WINDOWS_DIR/bin"
}

check_windows_exports() {
  export OBJDUMP=x86_64-w64-mingw32-objdump
  "$ROOT/scripts/check_exports.sh" "$WINDOWS_DIR/bin/morphtools.dll"
  # The programs, too, must run on a bare Windows.
  local program
  for program in "$WINDOWS_DIR"/bin/*.exe; do
    [ -e "$program" ] || continue
    "$ROOT/scripts/check_exports.sh" --imports-only "$program"
  done
}

# The .glb files the glTF tests wrote (bin/gltf-outputs/ of each build):
# the Khronos validator finds nothing in them and finds a planted fault; the
# Windows build wrote the same bytes as the Linux build.
validate_gltf_outputs() {
  bash "$ROOT/scripts/check_gltf_outputs.sh" "$GLTF_TOOLS_DIR" "$LINUX_DIR/bin/gltf-outputs"
}

compare_gltf_outputs() {
  bash "$ROOT/scripts/check_gltf_outputs.sh" "$GLTF_TOOLS_DIR" "$LINUX_DIR/bin/gltf-outputs" \
    "$WINDOWS_DIR/bin/gltf-outputs"
}

# The view page: its template against its sources, the browser tests, and
# the same pages from both builds.
check_view_pages() {
  bash "$ROOT/scripts/check_view_pages.sh" "$BUILD_ROOT/view-pages" "$LINUX_DIR/bin"
}

compare_view_pages() {
  wine_environment
  trap stop_wineserver EXIT
  bash "$ROOT/scripts/check_view_pages.sh" "$BUILD_ROOT/view-pages" "$LINUX_DIR/bin" "$WINDOWS_DIR/bin"
}

# Blender imports what morphhost wrote on the sample .glb.
blender_round_trip() {
  bash "$ROOT/scripts/blender_round_trip.sh" "$LINUX_DIR/bin" "$MORPHTOOLS_GLTF_FIXTURES"
}

# The Linux release build: the module and the programs as they ship
# (Release, stripped), and the benchmarks beside them when there are some.
build_release() {
  local bench=OFF
  [ -d "$ROOT/bench" ] && bench=ON
  cmake -S "$ROOT" -B "$RELEASE_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DMORPHTOOLS_BENCH=$bench -DMORPHTOOLS_TESTS=OFF
  cmake --build "$RELEASE_DIR" -j "$JOBS" -- -k 0
}

# The archives: the export and import checks on the stripped files, then
# CPack (scripts/release.sh, as a release is made).
package_linux() {
  rm -f "$ARCHIVE_DIR"/morphtools-*-linux-*
  bash "$ROOT/scripts/release.sh" --package "$RELEASE_DIR" "$ARCHIVE_DIR"
}

package_windows() {
  rm -f "$ARCHIVE_DIR"/morphtools-*-windows-*
  bash "$ROOT/scripts/release.sh" --package "$WINDOWS_DIR" "$ARCHIVE_DIR"
}

# Each archive unpacked into an empty folder and run on its examples, and
# the same of cmake --install to an empty prefix.
check_linux_release() {
  bash "$ROOT/scripts/check_release.sh" "$ARCHIVE_DIR"/morphtools-*-linux-x86_64.tar.gz
  local prefix
  prefix=$(mktemp -d "${TMPDIR:-/tmp}/morphtools-prefix.XXXXXX")
  # shellcheck disable=SC2064 # the folder's name, fixed now
  trap "rm -rf '$prefix'" EXIT
  cmake --install "$RELEASE_DIR" --prefix "$prefix" >/dev/null
  bash "$ROOT/scripts/check_release.sh" --linux-prefix "$prefix"
}

check_windows_release() {
  wine_environment
  local prefix
  prefix=$(mktemp -d "${TMPDIR:-/tmp}/morphtools-prefix.XXXXXX")
  # shellcheck disable=SC2064 # the folder's name, fixed now
  trap "rm -rf '$prefix'; stop_wineserver" EXIT
  make_wine_prefix
  bash "$ROOT/scripts/check_release.sh" "$ARCHIVE_DIR"/morphtools-*-windows-x64.zip
  cmake --install "$WINDOWS_DIR" --prefix "$prefix" >/dev/null
  bash "$ROOT/scripts/check_release.sh" --windows-prefix "$prefix"
}

# Memory running out ends an object with a status, never an abort: the
# sanitized builds cannot run under a small address-space limit, so the
# programs of the release build are run so.
check_out_of_memory() {
  bash "$ROOT/scripts/check_out_of_memory.sh" "$RELEASE_DIR/bin"
}

# The GNU parallel recipe of docs/many-objects.md over ssh to 127.0.0.1.
parallel_over_ssh() {
  bash "$ROOT/scripts/check_parallel_ssh.sh" "$RELEASE_DIR/bin"
}

# The LWO2 fuzz target (tests/fuzz/), built by clang with libFuzzer, the host
# instrumented for coverage, run on a fresh corpus: the generated seeds, the
# sample objects and the past findings (tests/lwo2/fixtures/). A finding is
# left in $FUZZ_DIR/findings/; keep it as a fixture once mended.
fuzz_lwo2() {
  CC=clang CXX=clang++ cmake -S "$ROOT" -B "$FUZZ_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMORPHTOOLS_SANITIZE=ON -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link \
    -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link
  cmake --build "$FUZZ_DIR" -j "$JOBS" --target fuzz_lwo2 fuzz_lwo2_seeds
  rm -rf "$FUZZ_DIR/corpus" "$FUZZ_DIR/findings"
  mkdir -p "$FUZZ_DIR/corpus" "$FUZZ_DIR/findings"
  "$FUZZ_DIR/bin/fuzz_lwo2_seeds" "$FUZZ_DIR/corpus"
  cp "$ROOT"/examples/*.lwo "$ROOT"/tests/lwo2/fixtures/*.lwo "$FUZZ_DIR/corpus/"
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  if ! "$FUZZ_DIR/bin/fuzz_lwo2" -max_total_time="$FUZZ_SECONDS" -timeout=10 -rss_limit_mb=2048 \
      -max_len=65536 -print_final_stats=1 -artifact_prefix="$FUZZ_DIR/findings/" "$FUZZ_DIR/corpus"; then
    echo "ci: the fuzz target failed; the input is in $FUZZ_DIR/findings/" >&2
    ls -l "$FUZZ_DIR/findings" >&2
    return 1
  fi
}

# Adds the counts of a ctest log to the totals ("N tests failed out of M").
count_results() {
  local log=$1 line total failed
  [ -f "$log" ] || return 0
  line=$(grep -E 'tests? failed out of [0-9]+' "$log" | tail -n 1) || return 0
  failed=$(echo "$line" | sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/')
  total=$(echo "$line" | sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/')
  TOTAL_FAILED=$((TOTAL_FAILED + failed))
  TOTAL_PASSED=$((TOTAL_PASSED + total - failed))
}

started=$(date +%s)
mkdir -p "$BUILD_ROOT"
rm -f "$LINUX_DIR/ctest.log" "$WINDOWS_DIR/ctest.log"
rm -rf "$LINUX_DIR/bin/gltf-outputs" "$WINDOWS_DIR/bin/gltf-outputs"

run_step "install prerequisites" install_prereqs
run_step "glTF fixtures: glTF-Transform" make_gltf_fixtures
run_step "Linux configure" configure_linux
run_step_after "Linux configure" "Linux build (Debug, sanitizers)" build_linux
run_step_after "Linux configure" "Linux tests" test_linux
run_step_after "Linux configure" "Linux module exports" check_linux_exports
run_step_after "Linux tests" "glTF outputs: Khronos validator" validate_gltf_outputs
run_step_after "Linux build (Debug, sanitizers)" "glTF outputs: Blender round trip" blender_round_trip
run_step_after "Linux build (Debug, sanitizers)" "view pages: template and browser tests" check_view_pages
run_step "morphhost manual page" check_manual_page
run_step_after "Linux build (Debug, sanitizers)" "panel pictures render" render_panel_pictures
run_step "Windows configure" configure_windows
run_step_after "Windows configure" "Windows build (Release, cross)" build_windows
run_step_after "Windows configure" "Windows tests under Wine" test_windows
run_step_after "Windows configure" "Windows module exports and imports" check_windows_exports
if [ -n "${STEP_OK["Linux build (Debug, sanitizers)"]:-}" ]; then
  run_step_after "Windows build (Release, cross)" "Japanese names through both builds" check_unicode_names
else
  SKIPPED_STEPS+=("Japanese names through both builds")
fi
if [ -n "${STEP_OK["Linux tests"]:-}" ]; then
  run_step_after "Windows tests under Wine" "glTF outputs: both builds byte-identical" compare_gltf_outputs
else
  SKIPPED_STEPS+=("glTF outputs: both builds byte-identical")
fi
if [ -n "${STEP_OK["Linux build (Debug, sanitizers)"]:-}" ]; then
  run_step_after "Windows build (Release, cross)" "view pages: both builds byte-identical" compare_view_pages
else
  SKIPPED_STEPS+=("view pages: both builds byte-identical")
fi
run_step "Linux release build (Release, stripped; benchmarks)" build_release
run_step_after "Linux release build (Release, stripped; benchmarks)" "Linux archive (CPack)" package_linux
run_step_after "Linux archive (CPack)" "Linux archive and cmake --install run from where they are" check_linux_release
run_step_after "Windows build (Release, cross)" "Windows archive (CPack)" package_windows
run_step_after "Windows archive (CPack)" "Windows archive and cmake --install run under Wine" check_windows_release
run_step_after "Linux release build (Release, stripped; benchmarks)" "GNU parallel recipe over ssh to 127.0.0.1" \
  parallel_over_ssh
run_step_after "Linux release build (Release, stripped; benchmarks)" "out of memory under ulimit -v (Release)" \
  check_out_of_memory

run_step "LWO2 fuzz target (clang, libFuzzer, ${FUZZ_SECONDS} s)" fuzz_lwo2

count_results "$LINUX_DIR/ctest.log"
count_results "$WINDOWS_DIR/ctest.log"

echo
echo "==== ci: finished in $(( $(date +%s) - started )) s"
echo "tests of both legs: $TOTAL_PASSED passed, $TOTAL_FAILED failed"
for step in "${SKIPPED_STEPS[@]}"; do
  echo "ci: skipped: $step" >&2
done
if [ ${#FAILED_STEPS[@]} -ne 0 ]; then
  for step in "${FAILED_STEPS[@]}"; do
    echo "ci: FAILED: $step" >&2
  done
  exit 1
fi
echo "ci: all steps passed"
