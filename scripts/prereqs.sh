# Sourced by ci.sh and demo.sh: installs the Debian packages a build needs,
# only those missing, with one `apt-get update` before the first install.
#
#   source scripts/prereqs.sh
#   install_packages "${LINUX_BUILD_PACKAGES[@]}"

# The Linux build of the module, the host and morphhost (CLI11 and
# nlohmann/json: morphhost's command line, its report and the JSON of glTF
# files; header-only; libmeshoptimizer-dev: meshopt-compressed glTF buffers,
# which the Windows build compiles from third_party/meshoptimizer/ instead).
LINUX_BUILD_PACKAGES=(g++ make cmake ninja-build binutils libcli11-dev nlohmann-json3-dev libmeshoptimizer-dev)
# The test programs and the benchmarks (libassimp: the independent LWO2 reader
# the file tests compare against; assimp-testmodels: its sample objects;
# librsvg2-bin: rendering the panel pictures; groff-base and man-db: checking
# the manual page; strace, util-linux's unshare and bsdutils' script: the
# tests of the one temporary file, of full disks and of terminals).
LINUX_TEST_PACKAGES=(libgtest-dev googletest libbenchmark-dev libassimp-dev assimp-testmodels
  librsvg2-bin groff-base man-db strace util-linux bsdutils)
# The Windows cross build and Wine to run its tests (googletest: the sources
# the cross build compiles GoogleTest from; morphhost's header-only libraries).
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  binutils-mingw-w64-x86-64 wine wine64 googletest libcli11-dev nlohmann-json3-dev)

# The fuzz target of the LWO2 reader and writer: clang with its libFuzzer
# and sanitizer runtimes.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)

# The peer checks of written glTF files: Node.js (its npm with it) for the Khronos
# validator (installed by scripts/check_gltf_outputs.sh at a pinned version), and
# Blender for the shape-key round trip.
GLTF_PEER_PACKAGES=(nodejs)
BLENDER_PACKAGES=(blender python3-numpy)
# The browser tests of morphhost view's pages: Debian's chromium, driven by
# npm's playwright-core (scripts/check_view_pages.sh installs it; it never
# downloads a browser), and Node.js for it and for rebuilding the page template.
VIEW_PAGE_PACKAGES=(chromium nodejs)

# The release archives: groff renders the manual page as text and HTML.
RELEASE_PACKAGES=(groff)
# The many-machines recipe run for real: GNU parallel over ssh to an sshd of
# the test's own on 127.0.0.1.
PARALLEL_PACKAGES=(parallel openssh-server openssh-client)

# Prints the packages of the arguments that are not installed.
missing_packages() {
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q '^install ok installed$'; then
      echo "$package"
    fi
  done
}

# Installs whichever of the named packages are missing; returns non-zero when
# apt-get fails. Needs root (or sudo) only when something is missing.
install_packages() {
  local missing
  missing=$(missing_packages "$@" | sort -u | tr '\n' ' ')
  if [ -z "${missing// /}" ]; then
    return 0
  fi
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
      sudo="sudo"
    else
      echo "prereqs: missing packages ($missing) and not root" >&2
      return 1
    fi
  fi
  echo "prereqs: installing $missing"
  if [ -z "${MORPHTOOLS_APT_UPDATED:-}" ]; then
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q || return 1
    MORPHTOOLS_APT_UPDATED=1
  fi
  # shellcheck disable=SC2086 # the package list is meant to split
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q $missing || return 1
}
