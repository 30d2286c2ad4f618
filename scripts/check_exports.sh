#!/usr/bin/env bash
# Checks a built module file: it must export _mod_descrip and nothing else,
# and a Windows module must import system DLLs only (the GCC runtime, the
# C++ library and winpthread are linked in statically).
#
#   scripts/check_exports.sh bin/morphtools.so
#   scripts/check_exports.sh bin/morphtools.dll
#   scripts/check_exports.sh --imports-only bin/morphhost.exe
set -euo pipefail

EXPECTED_EXPORT=_mod_descrip
# System DLLs a Windows module may import, compared case-insensitively;
# api-ms-win-* (the API sets) are allowed as a group below.
ALLOWED_IMPORTS="kernel32.dll msvcrt.dll user32.dll ucrtbase.dll ntdll.dll"

fail() { echo "check_exports: $module: $*" >&2; exit 1; }

imports_only=""
if [ "${1:-}" = "--imports-only" ]; then
  imports_only=1
  shift
fi
[ $# -eq 1 ] || { echo "usage: $0 [--imports-only] MODULE_FILE" >&2; exit 2; }
module=$1
[ -f "$module" ] || fail "no such file"

check_export_list() {
  local exports=$1
  [ -n "$exports" ] || fail "exports nothing (expected $EXPECTED_EXPORT)"
  if [ "$exports" != "$EXPECTED_EXPORT" ]; then
    fail "exports more than $EXPECTED_EXPORT:
$exports"
  fi
}

case "$module" in
  *.so)
    # Defined dynamic symbols, less the version nodes a linker may add.
    exports=$(nm -D --defined-only "$module" | awk '$2 != "A" { print $3 }' | sort -u)
    check_export_list "$exports"
    echo "check_exports: $module exports $EXPECTED_EXPORT alone"
    ;;
  *.dll|*.exe)
    OBJDUMP=${OBJDUMP:-x86_64-w64-mingw32-objdump}
    dump=$("$OBJDUMP" -p "$module")
    if [ -z "$imports_only" ]; then
      # Names of the export table: the lines after "[Ordinal/Name Pointer] Table".
      exports=$(printf '%s\n' "$dump" | awk '
        /^\[Ordinal\/Name Pointer\] Table/ { inside = 1; next }
        inside && /^[[:space:]]*$/ { inside = 0 }
        inside && /\[ *[0-9]+\]/ { print $NF }' | sort -u)
      check_export_list "$exports"
    fi
    imports=$(printf '%s\n' "$dump" | awk '/DLL Name:/ { print tolower($3) }' | sort -u)
    [ -n "$imports" ] || fail "has no import table (not a module built by this project?)"
    bad=""
    for dll in $imports; do
      case " $ALLOWED_IMPORTS " in *" $dll "*) continue ;; esac
      case "$dll" in api-ms-win-*) continue ;; esac
      bad="$bad $dll"
    done
    [ -z "$bad" ] || fail "imports non-system DLLs:$bad (link the runtimes statically)"
    if [ -n "$imports_only" ]; then
      echo "check_exports: $module imports system DLLs only:" $imports
    else
      echo "check_exports: $module exports $EXPECTED_EXPORT alone; imports" $imports
    fi
    ;;
  *)
    fail "unknown file kind (expected .so, .dll or, with --imports-only, .exe)"
    ;;
esac
