#!/usr/bin/env bash
# Whole-process figures of the command line against the virtual station: wall and CPU time of a 64 KiB flash
# read in frame-clock mode (one 64-byte report per millisecond each way, as a full-speed USB endpoint), and of
# a version query that times out. Usage: bench/whole-process.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
cli="$build/stationdesk-cli"
[ -x "$cli" ] || { echo "build the tool first: $cli is missing" >&2; exit 2; }
scenario=$(mktemp --suffix=.json)
trap 'rm -f "$scenario"' EXIT
echo '{"adaptor": "lm", "swVersion": 1061, "frameClock": true, "latencyMs": 0}' > "$scenario"

measure() {  # label, then the command
  local label=$1; shift
  local TIMEFORMAT='%R %U %S' t
  t=$( { time "$@" >/dev/null 2>/dev/null; } 2>&1 | tail -1) || true
  awk -v l="$label" '{ printf "%-44s wall %6.2f s  cpu %6.3f s\n", l, $1, $2 + $3 }' <<<"$t"
}

# LM adaptor, firmware >= 256: 51-byte chunks; each a one-report request and a two-report reply.
chunks=$(( (65536 + 50) / 51 ))
awk -v c="$chunks" 'BEGIN { printf "flash read 64 KiB: %d requests, floor %.2f s (reports moved x 1 ms)\n", c, c * 3 / 1000 }'
measure "flash read 64 KiB, frame clock" "$cli" --simulate="$scenario" flash read 0 65536
measure "flash read 64 KiB, virtual time" "$cli" --simulate="$scenario" --virtual-time flash read 0 65536
# The same read at the log's address, decoded: what the decoding adds to the transfer.
measure "diagnostics 64 KiB + decode, frame clock" "$cli" --simulate="$scenario" diagnostics
echo '{"silentUnits": [128]}' > "$scenario"
measure "version, no station (3 s of time-outs)" "$cli" --simulate="$scenario" version || true
