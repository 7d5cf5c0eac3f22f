#!/usr/bin/env bash
# A Slurm job array that renders the piece in N segments, one array task a segment, into a folder
# every node sees (a shared file system); a second job joins them once all have succeeded.
#
#   jobid=$(sbatch --parsable --array=1-N scripts/farm-capture.slurm N RUN_DIR SEGDIR [capture options])
#   sbatch --dependency=afterok:$jobid --wrap "cd RUN_DIR && ./lumivane-capture --join SEGDIR --out FILE.mp4"
#
# N is given again as the first argument, so that one failed segment can be rendered again on its
# own (sbatch --array=3 scripts/farm-capture.slurm N ...) and still be segment 3 of N. RUN_DIR is
# the runnable folder (build/run, or a copy of it) and SEGDIR the segment folder, both on the
# shared file system; capture options are those of lumivane-capture (--size, --fps, --from, --to,
# --overlay). Array tasks are requeued when their node fails; the join refuses to run while any
# segment is missing and names it.
#
#SBATCH --job-name=lumivane-capture
#SBATCH --output=lumivane-capture-%A_%a.log
#SBATCH --nodes=1
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=8
#SBATCH --mem=8G
#SBATCH --time=04:00:00
#SBATCH --requeue
set -euo pipefail

if [ $# -lt 3 ]; then
  echo "usage: sbatch --array=1-N $0 N RUN_DIR SEGDIR [capture options]" >&2
  exit 2
fi
N=$1 RUN_DIR=$2 SEGDIR=$3
shift 3
K=${SLURM_ARRAY_TASK_ID:-}
if [ -z "$K" ]; then
  echo "$0: not an array task: submit it with sbatch --array=1-$N" >&2
  exit 2
fi
if [ "$K" -lt 1 ] || [ "$K" -gt "$N" ]; then
  echo "$0: array task $K is not a segment of $N: use --array=1-$N" >&2
  exit 2
fi
case "$SEGDIR" in /*) ;; *) SEGDIR="$(pwd)/$SEGDIR" ;; esac
mkdir -p "$SEGDIR"
cd "$RUN_DIR"
# llvmpipe renders with one thread per processor it may use; Slurm gives it this task's share.
export LP_NUM_THREADS=${SLURM_CPUS_PER_TASK:-$(nproc)}
echo "segment $K of $N on $(hostname), $LP_NUM_THREADS threads"
exec ./lumivane-capture --segment "$K/$N" "$@" --out "$SEGDIR"
