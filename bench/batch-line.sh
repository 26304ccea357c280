#!/usr/bin/env bash
# Production mode over a long virtual line in virtual time: the tool's own time per station (the stations'
# replies take virtual time only, so the wall-clock time is the tool's, the simulation's CPU included) and its
# resident size after 10 stations and after the last, which must stay flat.
# Usage: bench/batch-line.sh [BUILD_DIR] [STATIONS]
set -euo pipefail
build=${1:-build}
stations=${2:-1000}
cli="$build/stationdesk-cli"
[ -x "$cli" ] || { echo "build the tool first: $cli is missing" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$cli" --simulate --virtual-time --snapshots "$work/snapshots" read -o "$work/template.kvr" >/dev/null
{
  printf '{"adaptor": "lm", "swVersion": 1061, "connectorVersion": 282, "buildNumber": 42, "model": "KV-Duo 22",\n'
  printf ' "boxes": [{"address": 1, "serial": "20240101", "version": 282,\n'
  printf '   "config": "50030100010001000000000000000100000000003C0000012C0000003C00021E060103E800000000000000"}],\n'
  printf ' "line": {"moveAfterMs": 10000, "stations": [\n'
  for i in $(seq 1 "$stations"); do
    printf '  {"serial": "3%07d"}%s\n' "$i" "$([ "$i" -lt "$stations" ] && echo ,)"
  done
  printf ']}}\n'
} > "$work/line.json"
{
  echo 'serial,Network/URL'
  for i in $(seq 1 "$stations"); do printf '3%07d,ws://cs.example/ocpp/%d\n' "$i" "$i"; done
} > "$work/stations.csv"

rss() { awk '/^VmRSS/ { print $2 }' "/proc/$1/status"; }
start=$(date +%s.%N)
"$cli" --simulate="$work/line.json" --virtual-time --snapshots "$work/snapshots" batch "$work/template.kvr" \
  --values "$work/stations.csv" --results "$work/results.csv" --count "$stations" >"$work/out" 2>/dev/null &
pid=$!
rss10=
rssLast=
atLast=0
while kill -0 "$pid" 2>/dev/null; do
  done_lines=$(wc -l <"$work/out")
  now=$(rss "$pid" 2>/dev/null || true)
  if [ -z "$rss10" ] && [ "$done_lines" -ge 10 ]; then rss10=$now; fi
  if [ -n "$now" ]; then rssLast=$now atLast=$done_lines; fi
  sleep 0.05
done
wait "$pid" || { echo "batch failed" >&2; exit 1; }
end=$(date +%s.%N)
ok=$(grep -c ',ok,' "$work/results.csv" || true)
awk -v n="$atLast" -v all="$stations" -v ok="$ok" -v s="$start" -v e="$end" -v r10="$rss10" -v rl="$rssLast" 'BEGIN {
  printf "%d stations, %d ok: %.1f s wall, %.1f ms of the tool per station\n", all, ok, e - s, 1000 * (e - s) / all
  printf "resident size after 10 stations %.1f MB, after %d %.1f MB (%+.1f MB)\n", r10 / 1024, n, rl / 1024, (rl - r10) / 1024 }'
