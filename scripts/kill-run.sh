#!/usr/bin/env bash
# The long kill runs, outside the test suite (about 5-15 minutes a run on a
# busy machine): a writer killed 100 times at random while isql-fb keeps the
# same book open in the same lock folder, the book validated only at the
# end, then `gfix -v -full` on the book it leaves in build/test-output (kept
# when the run fails).
#
#   bash scripts/kill-run.sh [saver|merge|import] [runs]
#
#   saver   the expense screen's save of 20-line receipts (the default)
#   merge   merges of a phone book, round after round, into one book
#   import  delimited imports of 5,000 lines, cancelled and whole
#   runs    runs in a row (default 3)
#
# ZK_KILL_TRIALS=N        kills per run (default 100)
# ZK_KILL_HOLDER_READS=1  the other program reads the book's lines after every kill
# ZK_KILL_HOLDER_WRITES=1 ... and writes (rows of its own, the newest lines updated)
# ZK_KILL_HOLDER_LOCK=D   the other program uses lock folder D (not ours)
# ZK_KILL_FORCED_WRITES=1 the book waits for the disk on every write (as users' books)
# ZK_KILL_SWEEP_INTERVAL=N the book's sweep interval (small: sweeps during the kills)
# ZK_KILL_SEED=S          repeats a run's random delays
# ZK_KILL_KEEP=1          keeps the book of a run that passes too
set -uo pipefail
cd "$(dirname "$0")/../build" || exit 2
kind=saver
case "${1:-}" in
  saver|merge|import) kind=$1; shift ;;
esac
runs=${1:-3}
case "$kind" in
  saver) binary=entry/model/zk_entry_model_tests; test='MeisaiSaveKill.DISABLED_ManyKillsBesideAnotherProgram' ;;
  merge) binary=sync/merge/zk_sync_merge_tests; test='MergeManyKills.DISABLED_ManyKillsBesideAnotherProgram' ;;
  import) binary=datamanagement/imexport/zk_datamanagement_imexport_tests
          test='DelimitedImportKill.DISABLED_ManyKillsBesideAnotherProgram' ;;
esac
[ -x "$binary" ] || { echo "build $binary first (cmake --build build --target $(basename "$binary"))"; exit 2; }
export FIREBIRD="$PWD/test-engine/root" FIREBIRD_LOCK="$PWD/test-engine/lock"
failed=0
for run in $(seq 1 "$runs"); do
  log=$(mktemp /tmp/kill-run-XXXXXX.log)
  "$binary" --gtest_also_run_disabled_tests --gtest_filter="$test" >"$log" 2>&1
  status=$?
  grep -a '^\[ kill run \].*errors' "$log"
  grep -a '^\[ validate \].*warnings' "$log" | tail -1
  book=$(grep -ao 'the book: .*' "$log" | tail -1 | cut -d' ' -f3-)
  if [ -n "$book" ] && [ -f "$book" ]; then
    work=$(mktemp /tmp/kill-run-XXXXXX.fdb)
    cp "$book" "$work"
    echo "gfix -v -full:"
    gfix -v -full -user SYSDBA "$work" 2>&1 | sed 's/^/  /'
    rm -f "$work"
  fi
  if [ "$status" -ne 0 ]; then
    failed=$((failed + 1))
    echo "run $run failed; its output: $log"
  else
    rm -f "$log"
    [ "${ZK_KILL_KEEP:-0}" = 1 ] || rm -f "$book"
  fi
done
echo "$kind: $runs runs, $failed failed"
[ "$failed" -eq 0 ]
