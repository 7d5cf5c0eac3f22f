#!/usr/bin/env bash
# Long fuzzing of the parsers: builds the clang sanitizer build (build/sanitize/) and runs each
# fuzz target for SECONDS (default 600) on its seed corpus, one after the other. New inputs go to
# build/sanitize/tests/fuzz/grown/<target>/; crashes are written to build/sanitize/fuzz-artifacts/.
#   scripts/fuzz.sh [SECONDS] [TARGET...]      e.g. scripts/fuzz.sh 1800 json expr
# LV_FUZZ_MERGE=1 afterwards adds to the seed corpus (tests/fuzz/corpus/<target>/) the grown inputs
# that reach coverage the seeds do not (libFuzzer's -merge=1, which keeps a minimal set): that is
# how the committed seeds were made.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
SECONDS_EACH=${1:-600}
shift || true
bash scripts/setup.sh
cmake -S "$ROOT" -B "$ROOT/build/sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DLV_SANITIZE=ON -DLV_FUZZ=ON -DLV_BUILD_CONTENT=OFF -DLV_BUILD_BENCH=OFF >/dev/null
cmake --build "$ROOT/build/sanitize" -j "${LV_JOBS:-$(nproc)}"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$ROOT"/tests/fuzz/fuzz_*.cpp; do t=$(basename "$f" .cpp); targets+=("${t#fuzz_}"); done
fi
mkdir -p "$ROOT/build/sanitize/fuzz-artifacts"
status=0
for t in "${targets[@]}"; do
  grown="$ROOT/build/sanitize/tests/fuzz/grown/$t"
  mkdir -p "$grown"
  echo "== fuzz_$t for ${SECONDS_EACH}s"
  if ! LV_UNDER_TEST=1 "$ROOT/build/sanitize/bin/fuzz_$t" -max_total_time="$SECONDS_EACH" \
       -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
       -artifact_prefix="$ROOT/build/sanitize/fuzz-artifacts/${t}-" \
       "$grown" "$ROOT/tests/fuzz/corpus/$t" 2>&1 | tail -n 12; then
    status=1
  fi
  if [ "${LV_FUZZ_MERGE:-0}" = "1" ]; then
    before=$(ls "$ROOT/tests/fuzz/corpus/$t" | wc -l)
    LV_UNDER_TEST=1 "$ROOT/build/sanitize/bin/fuzz_$t" -merge=1 -rss_limit_mb=2048 -timeout=10 \
      "$ROOT/tests/fuzz/corpus/$t" "$grown" >/dev/null 2>&1 || status=1
    echo "   seeds of $t: $before -> $(ls "$ROOT/tests/fuzz/corpus/$t" | wc -l) files"
  fi
done
exit $status
