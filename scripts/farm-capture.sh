#!/usr/bin/env bash
# Renders the piece on many machines with GNU parallel and joins the result into one video (or
# one folder of PNG frames): the frames are split into segments (lumivane-capture --segment K/N),
# GNU parallel runs the segments on the hosts over ssh, re-running a segment on another host when
# one fails, and the segments come back here to be joined (lumivane-capture --join).
#
#   scripts/farm-capture.sh --hosts FILE [farm options] [capture options]
#
# See usage() below, or run it with --help.
set -euo pipefail

ME=farm-capture
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

usage() {
  cat <<'EOF'
usage: scripts/farm-capture.sh --hosts FILE [farm options] [capture options]

Renders segments of the capture on the hosts in FILE at once and joins them here.

FILE is in GNU parallel's --sshloginfile format: one host a line, as [N/][user@]host, where N
is how many segments that host renders at once (default 1: the renderer already uses every
core); ":" is this machine; blank lines and lines starting with # are skipped. ssh must reach
every host without a password (a key, an agent, or options in ~/.ssh/config or --ssh).

Farm options:
  --hosts FILE        the hosts (required)
  --segments N        split the frames into N segments (default: the slots of the usable hosts)
  --run-dir DIR       the runnable folder here (default: build/run of this checkout)
  --remote-dir DIR    where the runnable folder is on the hosts (default: lumivane-run, in the
                      login folder); it is copied there first unless --no-copy
  --no-copy           expect the runnable folder on the hosts already (a shared file system)
  --ssh CMD           the ssh command (default: $PARALLEL_SSH or ssh), e.g. "ssh -F farm.conf"
  -h, --help          this text

Capture options (as lumivane-capture takes them):
  --size WxH --fps F --from MS --to MS --overlay
  --out FILE.mp4      the joined video (default lumivane.mp4)
  --png-dir DIR       the frames as PNG files instead, as lumivane-capture --png-dir writes them

Every host needs the Debian packages the build needs (scripts/setup.sh), ffmpeg for a video,
a POSIX shell and tar. Ctrl-C stops every host's work; nothing is joined then.
EOF
}

say() { echo "$ME: $*" >&2; }
die() { say "$*"; exit "${2:-1}"; }

# --- the command line -------------------------------------------------------------------------
HOSTS_FILE="" SEGMENTS="" RUN_DIR="$ROOT/build/run" REMOTE_DIR="lumivane-run" COPY=1
SSH_CMD=${PARALLEL_SSH:-ssh}
OUT="lumivane.mp4" PNG_DIR="" HAVE_OUT=0
CAPTURE=()
while [ $# -gt 0 ]; do
  case "$1" in
    -h|--help) usage; exit 0 ;;
    --no-copy) COPY=0; shift ;;
    --overlay) CAPTURE+=("$1"); shift ;;
    --hosts|--segments|--run-dir|--remote-dir|--ssh|--size|--fps|--from|--to|--out|--png-dir)
      [ $# -ge 2 ] || die "option $1 needs a value" 2
      case "$1" in
        --hosts) HOSTS_FILE=$2 ;;
        --segments) SEGMENTS=$2 ;;
        --run-dir) RUN_DIR=$2 ;;
        --remote-dir) REMOTE_DIR=$2 ;;
        --ssh) SSH_CMD=$2 ;;
        --out) OUT=$2; HAVE_OUT=1 ;;
        --png-dir) PNG_DIR=$2 ;;
        *) CAPTURE+=("$1" "$2") ;;
      esac
      shift 2 ;;
    *) die "unknown option '$1' (--help lists the options)" 2 ;;
  esac
done
[ -n "$HOSTS_FILE" ] || die "--hosts FILE is needed (--help says what it holds)" 2
[ -r "$HOSTS_FILE" ] || die "cannot read the hosts file $HOSTS_FILE" 2
if [ -n "$PNG_DIR" ] && [ "$HAVE_OUT" = 1 ]; then die "give either --out FILE.mp4 or --png-dir DIR, not both" 2; fi
if [ -n "$SEGMENTS" ] && ! [[ "$SEGMENTS" =~ ^[1-9][0-9]{0,5}$ ]]; then
  die "bad number of segments '$SEGMENTS': expected a whole number from 1" 2
fi
[ -n "$REMOTE_DIR" ] || die "--remote-dir needs a folder name" 2
read -r -a SSH <<<"$SSH_CMD"
[ ${#SSH[@]} -gt 0 ] || die "--ssh needs a command" 2

command -v parallel >/dev/null || die "GNU parallel is not installed (Debian package parallel)"
if [ -z "$PNG_DIR" ]; then
  if ! command -v ffmpeg >/dev/null || ! command -v ffprobe >/dev/null; then
    die "ffmpeg is not installed here (Debian package ffmpeg); it joins the segments"
  fi
fi
for f in Data Shaders lumivane-capture; do
  [ -e "$RUN_DIR/$f" ] || die "$RUN_DIR is not a runnable folder (no $f): build first (cmake --build build), or give --run-dir"
done
RUN_DIR=$(cd "$RUN_DIR" && pwd)

# Where the result goes, as an absolute path (the join runs in the runnable folder).
if [ -n "$PNG_DIR" ]; then
  mkdir -p "$PNG_DIR" || die "cannot make the folder $PNG_DIR"
  RESULT=$(cd "$PNG_DIR" && pwd)
  WORK_PARENT=$RESULT
else
  case "$OUT" in /*) RESULT=$OUT ;; *) RESULT="$(pwd)/$OUT" ;; esac
  WORK_PARENT=$(dirname "$RESULT")
  [ -d "$WORK_PARENT" ] || die "cannot write $OUT: the folder $WORK_PARENT does not exist"
fi

# lumivane-capture checks the capture options before anything goes to the hosts.
check_options() {  # N
  local message
  if ! message=$(cd "$RUN_DIR" && ./lumivane-capture "${CAPTURE[@]}" --segment "$1/$1" --out "$WORK_PARENT" --dry-run 2>&1); then
    die "${message#lumivane-capture: }" 2
  fi
}
check_options 1

# --- the hosts --------------------------------------------------------------------------------
LOGINS=() SLOTS=()
while IFS= read -r line || [ -n "$line" ]; do
  line=${line%%#*}
  line="${line#"${line%%[![:space:]]*}"}"  # trims both ends
  line="${line%"${line##*[![:space:]]}"}"
  [ -n "$line" ] || continue
  slots=1
  if [[ "$line" =~ ^([0-9]+)/(.+)$ ]]; then slots=${BASH_REMATCH[1]}; line=${BASH_REMATCH[2]}; fi
  [[ "$line" != *" "* ]] || die "$HOSTS_FILE: '$line': one [N/][user@]host a line (ssh options go in --ssh or ~/.ssh/config)" 2
  [ "$slots" -ge 1 ] || die "$HOSTS_FILE: '$line' with 0 slots" 2
  LOGINS+=("$line"); SLOTS+=("$slots")
done <"$HOSTS_FILE"
[ ${#LOGINS[@]} -gt 0 ] || die "no hosts in $HOSTS_FILE" 2

WORK=$(mktemp -d "$WORK_PARENT/.lumivane-farm.XXXXXX") || die "cannot make a work folder in $WORK_PARENT"
RUN_ID=$(basename "$WORK")
PARALLEL_PID=""
cleanup_hosts() {  # removes what the segments left on the hosts (after Ctrl-C or a failure)
  local i
  for i in "${!LOGINS[@]}"; do
    [ "${USABLE[$i]:-0}" = 1 ] || continue
    if [ "${LOGINS[$i]}" = ":" ]; then
      rm -rf "$RUN_DIR/.farm/$RUN_ID"-*
    else
      timeout 20 "${SSH[@]}" -o BatchMode=yes -o ConnectTimeout=10 "${LOGINS[$i]}" \
        "rm -rf $(printf %q "$REMOTE_DIR")/.farm/$RUN_ID-*" </dev/null >/dev/null 2>&1 &
    fi
  done
  wait
}
on_exit() { rm -rf "$WORK"; }
on_stop() {
  trap '' INT TERM
  if [ -n "$PARALLEL_PID" ]; then
    kill -INT "$PARALLEL_PID" 2>/dev/null || true  # GNU parallel ends its jobs, here and on the hosts
    wait "$PARALLEL_PID" 2>/dev/null || true
  fi
  cleanup_hosts
  say "stopped by Ctrl-C: every host's work was stopped; nothing was joined"
  exit 130
}
trap on_exit EXIT
trap on_stop INT TERM

# The runnable folder's files as copied (names, sizes, times): equal on a host means up to date.
stamp() { (cd "$RUN_DIR" && find Data Shaders lumivane-capture -type f -printf '%p %s %T@\n' | sort | md5sum | cut -d' ' -f1); }
STAMP=$(stamp)
RQ=$(printf %q "$REMOTE_DIR")

# Checks (and with copying, brings up to date) host i; writes its verdict to $WORK/host-i.
prepare_host() {
  local i=$1 login=${LOGINS[$1]} out="$WORK/host-$1" err="$WORK/host-$1.err" status
  if [ "$login" = ":" ]; then echo ok >"$out"; return; fi
  local ssh=("${SSH[@]}" -o BatchMode=yes -o ConnectTimeout=15 "$login")
  if ! "${ssh[@]}" true </dev/null >/dev/null 2>"$err"; then
    echo "unreachable: $(tail -n 1 "$err")" >"$out"; return
  fi
  # One copy at a time: hosts that share a file system then find it there already.
  if [ "$COPY" = 1 ] && ! (
       flock 9
       [ "$("${ssh[@]}" "cat $RQ/.farm-stamp 2>/dev/null" </dev/null 2>/dev/null)" = "$STAMP" ] ||
         { (cd "$RUN_DIR" && tar -cf - Data Shaders lumivane-capture) |
           "${ssh[@]}" "mkdir -p $RQ && tar -C $RQ -xf - && echo $STAMP >$RQ/.farm-stamp" >/dev/null 2>"$err"; }
     ) 9>"$WORK/copy.lock"; then
    echo "copying the runnable folder failed: $(tail -n 1 "$err")" >"$out"; return
  fi
  local need_ffmpeg=1
  [ -z "$PNG_DIR" ] || need_ffmpeg=0
  status=0
  "${ssh[@]}" "cd $RQ 2>/dev/null || exit 3; [ -d Data ] && [ -d Shaders ] && [ -x lumivane-capture ] || exit 3;
               ./lumivane-capture --help >/dev/null 2>&1 || { ./lumivane-capture --help 2>&1 | tail -n 1; exit 4; };
               [ $need_ffmpeg = 0 ] || command -v ffmpeg >/dev/null || exit 5" </dev/null >"$err" 2>&1 || status=$?
  case $status in
    0) echo ok >"$out" ;;
    3) echo "no runnable folder at $REMOTE_DIR$([ "$COPY" = 1 ] || echo ' (leave out --no-copy to copy it there)')" >"$out" ;;
    4) echo "lumivane-capture does not run there: $(tail -n 1 "$err")" >"$out" ;;
    5) echo "no ffmpeg there (Debian package ffmpeg)" >"$out" ;;
    *) echo "the check failed: $(tail -n 1 "$err")" >"$out" ;;
  esac
}

say "checking ${#LOGINS[@]} host(s)$([ "$COPY" = 1 ] && echo ' and copying the runnable folder where it is not up to date')"
for i in "${!LOGINS[@]}"; do prepare_host "$i" & done
wait
USABLE=() TOTAL_SLOTS=0 SLOT_FILE="$WORK/sshlogins"
: >"$SLOT_FILE"
for i in "${!LOGINS[@]}"; do
  verdict=$(cat "$WORK/host-$i" 2>/dev/null || echo "the check did not finish")
  name=${LOGINS[$i]}
  [ "$name" != ":" ] || name="this machine"
  if [ "$verdict" = ok ]; then
    USABLE[i]=1
    TOTAL_SLOTS=$((TOTAL_SLOTS + SLOTS[i]))
    echo "${SLOTS[$i]}/${LOGINS[$i]}" >>"$SLOT_FILE"
  else
    USABLE[i]=0
    say "$name: $verdict; going on without it"
  fi
done
[ "$TOTAL_SLOTS" -gt 0 ] || die "no host can render (see above)"

N=${SEGMENTS:-$TOTAL_SLOTS}
check_options "$N"
PLAN=$(cd "$RUN_DIR" && ./lumivane-capture "${CAPTURE[@]}" --out "$WORK" --dry-run)
say "rendering ${PLAN%% at *} in $N segment(s) on $TOTAL_SLOTS slot(s)"

# --- the segments -----------------------------------------------------------------------------
# One job per segment, the same on every host: render into a folder of its own beside the
# runnable folder, then send the segment (or a tar of its frames) back on standard output.
CAPTURE_Q=""
for a in "${CAPTURE[@]}"; do CAPTURE_Q+=" $(printf %q "$a")"; done
if [ -z "$PNG_DIR" ]; then
  RENDER="./lumivane-capture --segment {}/$N$CAPTURE_Q --out \"\$t\" >/dev/null && cat \"\$t/segment-{}-of-$N.mp4\""
else
  RENDER="./lumivane-capture --segment {}/$N$CAPTURE_Q --png-dir \"\$t\" >/dev/null && tar -C \"\$t\" -cf - ."
fi
JOB="if [ \"\$PARALLEL_SSHLOGIN\" = : ]; then cd $(printf %q "$RUN_DIR"); else cd $RQ; fi || exit 3; "
JOB+="t=.farm/$RUN_ID-{}-\$\$; rm -rf \"\$t\" && mkdir -p \"\$t\" && $RENDER; s=\$?; rm -rf \"\$t\"; exit \$s"

# Progress: a line whenever more segments are done.
watch_progress() {
  local done=0 now
  while sleep 5; do
    now=$(($(wc -l <"$WORK/joblog" 2>/dev/null || echo 1) - 1))
    if [ "$now" -gt "$done" ]; then done=$now; say "$done of $N segments done"; fi
  done
}
watch_progress &
WATCH_PID=$!
mkdir -p "$WORK/results"
status=0
parallel --will-cite --ssh "$SSH_CMD" --sshloginfile "$SLOT_FILE" -j 100% --retries $(( ${#LOGINS[@]} + 1 )) \
  --results "$WORK/results/{}" --joblog "$WORK/joblog" "$JOB" ::: $(seq 1 "$N") >/dev/null &
PARALLEL_PID=$!
wait "$PARALLEL_PID" || status=$?
PARALLEL_PID=""
kill "$WATCH_PID" 2>/dev/null || true
wait "$WATCH_PID" 2>/dev/null || true

# Which host rendered what, and what failed everywhere.
failed=()
while IFS=$'\t' read -r k host _ runtime _ _ exitval signal _; do
  [ "$k" != Seq ] || continue  # the heading; the job numbers are the segment numbers
  [ "$host" != ":" ] || host="this machine"
  if [ "$exitval" = 0 ] && [ "$signal" = 0 ]; then
    say "segment $k of $N: $host, $(printf '%.1f' "$runtime") s"
  else
    failed+=("$k")
    say "segment $k of $N failed on every host it was tried on; last on $host: $(tail -n 1 "$WORK/results/$k.err" 2>/dev/null)"
  fi
done <"$WORK/joblog"
if [ "$status" != 0 ] || [ ${#failed[@]} -gt 0 ]; then
  cleanup_hosts
  die "$([ ${#failed[@]} -gt 0 ] && echo "${#failed[@]} segment(s) could not be rendered" || echo "GNU parallel failed (exit code $status)"); nothing was joined"
fi

# --- the result -------------------------------------------------------------------------------
if [ -n "$PNG_DIR" ]; then
  for k in $(seq 1 "$N"); do
    tar -C "$RESULT" -xf "$WORK/results/$k" || die "the frames of segment $k did not come back whole"
  done
  say "wrote $RESULT: ${PLAN%% at *} from $N segments"
else
  mkdir -p "$WORK/segments"
  for k in $(seq 1 "$N"); do mv "$WORK/results/$k" "$WORK/segments/segment-$k-of-$N.mp4"; done
  (cd "$RUN_DIR" && ./lumivane-capture --join "$WORK/segments" --out "$RESULT") || die "the segments could not be joined"
fi
