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

measure() {  # label, floor in ms (or -), then the command
  local label=$1 floor=$2; shift 2
  local TIMEFORMAT='%R %U %S' t
  t=$( { time "$@" >/dev/null 2>/dev/null; } 2>&1 | tail -1) || true
  awk -v l="$label" -v f="$floor" '{
    printf "%-44s wall %6.2f s  cpu %6.3f s", l, $1, $2 + $3
    if (f != "-") printf "  %5.3f x floor", 1000 * $1 / f
    printf "\n" }' <<<"$t"
}

# LM adaptor, firmware >= 256: 51-byte chunks, each a one-report request (a 23-character frame) and a reply
# frame of 23 characters plus two hex digits a byte in 64-byte reports. 64 KiB are 1285 chunks of 51 bytes
# (two reports back) and one of a single byte (one report back); every report takes a 1 ms frame of its own.
full=$(( 65536 / 51 )) rest=$(( 65536 % 51 ))
floor_ms=$(( full * 3 + (rest > 0 ? 1 + (23 + 2 * rest + 63) / 64 : 0) ))
echo "flash read 64 KiB: $(( full + (rest > 0) )) requests, floor $floor_ms ms (reports moved x 1 ms)"
echo "(whole processes: start-up, the 100 ms bus wait and the version query come on top of the floor)"
measure "flash read 64 KiB, frame clock" "$floor_ms" "$cli" --simulate="$scenario" flash read 0 65536
measure "flash read 64 KiB, virtual time" - "$cli" --simulate="$scenario" --virtual-time flash read 0 65536
# The same read at the log's address, decoded: what the decoding adds to the transfer.
measure "diagnostics 64 KiB + decode, frame clock" "$floor_ms" "$cli" --simulate="$scenario" diagnostics
echo '{"silentUnits": [128]}' > "$scenario"
measure "version, no station (3 s of time-outs)" - "$cli" --simulate="$scenario" version || true
