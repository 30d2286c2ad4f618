#!/usr/bin/env bash
# Runs morphhost on a large LWO2 and a large .glb object under a limit of its
# address space (ulimit -v), from a limit too small to read the object up to
# the first that lets the run through, and checks that memory running out
# anywhere (reading, a host service inside the command, the module's own
# allocations, writing) ends the object cleanly: status 0, 1 (the module's
# "err") or 3 with "out of memory", never a signal; on 3 no output and no
# temporary file left; on 0 and 1 an output that reads back. Among the
# limits, at least one runs out inside a host service during the command.
#
# Sanitizer builds cannot run under a small address-space limit: give it the
# programs of a build without them (CI: the Release benchmark build).
#
#   scripts/check_out_of_memory.sh BIN_DIR
set -euo pipefail
bin=$(cd "$1" && pwd)
morphhost=$bin/morphhost
samplegen=$bin/samplegen
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# 300,000 points with 4 relative maps: about 25 MB in either format.
"$samplegen" --points 300000 --morphs 4 big.lwo
"$samplegen" --glb --points 300000 --morphs 4 big.glb

failures=0
fail() {
  echo "check_out_of_memory: $*" >&2
  failures=$((failures + 1))
}

for input in big.lwo big.glb; do
  output=out.${input##*.}
  in_service=0 passed=0 kinds=""
  # 2 MB steps from 30 MB until a run goes through (at most 1 GB).
  for ((kb = 30000; kb <= 1000000; kb += 2000)); do
    rm -f "$output"
    set +e
    (ulimit -v "$kb" && exec "$morphhost" run RozezEredaDaror "$input" --current-morph Morph1 \
      --panel "set #5 1; accept" -o "$output") >/dev/null 2>err.txt
    status=$?
    set -e
    what="$input under $kb kB"
    leftovers=$(ls -A | grep -v -x -e big.lwo -e big.glb -e err.txt -e "$output" || true)
    [ -z "$leftovers" ] || fail "$what: left $leftovers"
    case $status in
      0 | 1)
        if [ ! -f "$output" ]; then
          fail "$what: status $status without an output"
        elif ! "$morphhost" info "$output" >/dev/null 2>&1; then
          fail "$what: the output does not read back"
        fi
        [ $status -eq 0 ] || grep -q '^error: err$' err.txt || fail "$what: status 1: $(head -c 300 err.txt)"
        ;;
      3)
        [ ! -e "$output" ] || fail "$what: status 3 and an output written"
        grep -q 'out of memory' err.txt || fail "$what: status 3 without \"out of memory\": $(head -c 300 err.txt)"
        ;;
      *)
        fail "$what: status $status: $(head -c 300 err.txt)"
        ;;
    esac
    grep -q 'out of memory (in a host service' err.txt && in_service=$((in_service + 1))
    kinds="$kinds $((kb / 1000)):$status"
    if [ $status -eq 0 ]; then
      passed=1
      break
    fi
  done
  rm -f "$output"
  echo "check_out_of_memory: $input (MB:status):$kinds"
  [ $passed -eq 1 ] || fail "$input: no limit up to 1 GB let the run through"
  [ $in_service -gt 0 ] || fail "$input: no limit ran out of memory inside a host service"
  echo "check_out_of_memory: $input: $in_service limit(s) ran out inside a host service"
done
[ $failures -eq 0 ] || exit 1
echo "check_out_of_memory: every run ended with a status, nothing half-written"
