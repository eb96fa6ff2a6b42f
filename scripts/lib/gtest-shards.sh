#!/usr/bin/env bash
# Runs GoogleTest programs whole, each split into SHARDS parts (GoogleTest's own sharding), JOBS
# processes at a time, instead of one process per test as ctest does. Under the sanitizers a
# process costs about half a second to start and end, which one test per process pays a
# thousand times; here the tests of one part also share a process, so a test that depends on
# running alone shows up too.
#   gtest-shards.sh LOG_DIR JOBS SHARDS PROGRAM...
# Prints each failed part's output and a closing line in ctest's words:
# "P% tests passed, F tests failed out of N". Exits 1 when any part failed.
set -uo pipefail
log_dir="$1" jobs="$2" shards="$3"
shift 3
mkdir -p "$log_dir"
rm -f "$log_dir"/*.txt

export SHARDS="$shards" LOG_DIR="$log_dir"
run_part() {  # PROGRAM INDEX: one part, in the program's folder (as ctest runs it)
  local log
  log="$LOG_DIR/$(basename "$1")-$2.txt"
  (cd "$(dirname "$1")" && GTEST_TOTAL_SHARDS="$SHARDS" GTEST_SHARD_INDEX="$2" QUILLORA_TEST=1 \
    timeout 900 "$1" --gtest_brief=1 >"$log" 2>&1)
  echo $? >"$log.status"
}
export -f run_part

for program in "$@"; do
  for ((i = 0; i < shards; i++)); do printf '%s\0%s\0' "$program" "$i"; done
done | xargs -0 -n 2 -P "$jobs" bash -c 'run_part "$1" "$2"' _

passed=0 failed=0 status=0
for log in "$log_dir"/*.txt; do
  p=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\{0,1\}\..*/\1/p' "$log" | tail -1)
  f=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) tests\{0,1\}, listed below.*/\1/p' "$log" | tail -1)
  passed=$((passed + ${p:-0})) failed=$((failed + ${f:-0}))
  if [ "$(cat "$log.status")" != 0 ]; then
    status=1
    # A part that ended without its own count (a sanitizer report, a crash, the time limit)
    # counts as one failed test.
    [ -z "$f" ] && failed=$((failed + 1))
    echo "---- $(basename "$log" .txt) failed (exit $(cat "$log.status")):"
    tail -n 60 "$log"
  fi
done
total=$((passed + failed))
echo "$((total > 0 ? passed * 100 / total : 0))% tests passed, $failed tests failed out of $total"
exit $status
