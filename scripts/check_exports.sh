#!/usr/bin/env bash
# Checks a built module file: it must export _mod_descrip and nothing else,
# the descriptor must begin with the words the modeller checks (sync word
# 0x04121994, version 3, machine type 0x300, then a zero pad) at an 8-byte
# aligned address, and a Windows module must import system DLLs only (the GCC
# runtime, the C++ library and winpthread are linked in statically).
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

# The first 16 bytes of the descriptor at ADDRESS (hex, no 0x), as they stand
# in the file, checked against the words the modeller reads.
check_descriptor_words() {
  local objdump=$1 address=$2 bytes words
  [ $((0x$address % 8)) -eq 0 ] || fail "$EXPECTED_EXPORT at 0x$address is not 8-byte aligned"
  # objdump -s prints the address, then four groups of four bytes in file order.
  bytes=$("$objdump" -s --start-address=$((0x$address)) --stop-address=$((0x$address + 16)) "$module" |
    awk '/^ [0-9a-f]+ / { print $2 $3 $4 $5; exit }')
  [ ${#bytes} -eq 32 ] || fail "cannot read the bytes of $EXPECTED_EXPORT"
  # Four little-endian 32-bit words.
  words=""
  for i in 0 8 16 24; do
    words="$words ${bytes:i+6:2}${bytes:i+4:2}${bytes:i+2:2}${bytes:i:2}"
  done
  words=${words# }
  [ "$words" = "04121994 00000003 00000300 00000000" ] ||
    fail "$EXPECTED_EXPORT begins with $words (expected sync word 04121994, version 00000003, machine 00000300, pad 00000000)"
}

case "$module" in
  *.so)
    # Defined dynamic symbols, less the version nodes a linker may add.
    exports=$(nm -D --defined-only "$module" | awk '$2 != "A" { print $3 }' | sort -u)
    check_export_list "$exports"
    read -r address size < <(nm -D -S --defined-only "$module" | awk -v name="$EXPECTED_EXPORT" '$4 == name { print $1, $2 }')
    [ $((0x$size)) -eq 40 ] || fail "$EXPECTED_EXPORT is $((0x$size)) bytes (expected 40: three words, a pad, three pointers)"
    check_descriptor_words "${OBJDUMP:-objdump}" "$address"
    echo "check_exports: $module exports $EXPECTED_EXPORT alone, and its descriptor words are sound"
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
      # The descriptor's address: the image base plus the export's RVA.
      # Read from a here-string: an awk that stops early would otherwise
      # break the pipe of a dump larger than the pipe's buffer (status 141).
      base=$(awk '/^ImageBase/ { print $2; exit }' <<<"$dump")
      rva=$(awk '/\] \+base\[ *[0-9]+\] +[0-9a-fA-F]+ +Export RVA/ { print $(NF-2); exit }' <<<"$dump")
      [ -n "$base" ] && [ -n "$rva" ] || fail "cannot find the address of $EXPECTED_EXPORT"
      check_descriptor_words "$OBJDUMP" "$(printf '%x' $((0x$base + 0x$rva)))"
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
      echo "check_exports: $module exports $EXPECTED_EXPORT alone, its descriptor words are sound; imports" $imports
    fi
    ;;
  *)
    fail "unknown file kind (expected .so, .dll or, with --imports-only, .exe)"
    ;;
esac
