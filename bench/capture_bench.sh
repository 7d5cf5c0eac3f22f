#!/usr/bin/env bash
# Times lumivane-capture on one machine and scripts/farm-capture.sh with one and with two local job
# slots, on the same range, in turns (A B C A B C ...), and prints the medians as a table with the
# load average before and after. Wall time grows with whatever else the machine runs; the CPU time
# (user + sys of the capture and of ffmpeg) does not, so read both.
#
#   bench/capture_bench.sh [--run-dir DIR] [--runs N] [--baseline PROGRAM] [--no-farm] [capture options]
#
# --baseline PROGRAM adds another lumivane-capture (an older build, say) to the turns, run in the
# same runnable folder. Capture options default to a short range of the full-size piece:
# --size 1280x720 --from 16000 --to 19000 (90 frames at 30 fps).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
RUN_DIR="$ROOT/build/run" RUNS=3 BASELINE="" FARM=1
CAPTURE=()
while [ $# -gt 0 ]; do
  case "$1" in
    --run-dir) RUN_DIR=$2; shift 2 ;;
    --runs) RUNS=$2; shift 2 ;;
    --baseline) BASELINE=$(cd "$(dirname "$2")" && pwd)/$(basename "$2"); shift 2 ;;
    --no-farm) FARM=0; shift ;;
    -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
    *) CAPTURE+=("$1"); shift ;;
  esac
done
[ ${#CAPTURE[@]} -gt 0 ] || CAPTURE=(--size 1280x720 --from 16000 --to 19000)
RUN_DIR=$(cd "$RUN_DIR" && pwd)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/capture-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
printf ':\n' >"$WORK/one-slot"
printf '2/:\n' >"$WORK/two-slots"

NAMES=("one machine")
COMMANDS=("cd $RUN_DIR && ./lumivane-capture ${CAPTURE[*]} --out $WORK/one.mp4")
if [ -n "$BASELINE" ]; then
  NAMES+=("baseline")
  COMMANDS+=("cd $RUN_DIR && $BASELINE ${CAPTURE[*]} --out $WORK/baseline.mp4")
fi
if [ "$FARM" = 1 ]; then
  NAMES+=("farm, 1 local slot" "farm, 2 local slots")
  COMMANDS+=("$ROOT/scripts/farm-capture.sh --hosts $WORK/one-slot --run-dir $RUN_DIR ${CAPTURE[*]} --out $WORK/farm1.mp4"
             "$ROOT/scripts/farm-capture.sh --hosts $WORK/two-slots --run-dir $RUN_DIR ${CAPTURE[*]} --out $WORK/farm2.mp4")
fi

median() { sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

echo "capture options: ${CAPTURE[*]}; $RUNS runs each, in turns; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
TIMEFORMAT='%R %U %S'
for run in $(seq 1 "$RUNS"); do
  for i in "${!COMMANDS[@]}"; do
    { time bash -c "${COMMANDS[$i]}" >/dev/null 2>"$WORK/err-$i"; } 2>>"$WORK/times-$i" ||
      { echo "failed: ${NAMES[$i]}: $(tail -n 3 "$WORK/err-$i")" >&2; exit 1; }
    echo "run $run, ${NAMES[$i]}: $(tail -n 1 "$WORK/times-$i") (wall user sys, s)" >&2
  done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| command | wall s (median) | CPU s, user + sys (median) |"
echo "|---|---:|---:|"
for i in "${!COMMANDS[@]}"; do
  wall=$(awk '{print $1}' "$WORK/times-$i" | median)
  cpu=$(awk '{print $2 + $3}' "$WORK/times-$i" | median)
  printf '| %s | %.1f | %.1f |\n' "${NAMES[$i]}" "$wall" "$cpu"
done
