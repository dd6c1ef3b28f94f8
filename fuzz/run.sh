#!/usr/bin/env bash
# Runs each fuzz target for FUZZ_SECONDS seconds (default 300) on its seed corpus in
# fuzz/corpus/<target>/ (the scene target also on scenes/) plus what earlier runs kept in
# build/fuzz/corpus/<target>/. A crash, leak, hang or broken promise fails the command; the
# input that caused it is kept in build/fuzz/artifacts/<target>/ (replay it with
# build/fuzz/fuzz_<target> <file>). The committed inputs are replayed one by one before each
# run. FUZZ_TARGETS picks targets; FUZZ_JOBS (default: the number of cores) of them run at
# once, each with the whole budget, and their reports are printed in the targets' order.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-300}
build=${FUZZ_BUILD:-build/fuzz}
targets=${FUZZ_TARGETS:-scene driver store reply account}
jobs=${FUZZ_JOBS:-$(nproc)}
[[ "$jobs" =~ ^[1-9][0-9]*$ ]] || { echo "FUZZ_JOBS must be a whole number of at least 1, not \"$jobs\""; exit 2; }

# One target: its replay, then its run. Everything it says goes to its report; the exit status
# says whether it found a fault.
fuzz_one() {
  local t=$1
  local work=$build/corpus/$t artifacts=$build/artifacts/$t log=$build/fuzz_$t.log
  mkdir -p "$work" "$artifacts"
  local seeds=("fuzz/corpus/$t")
  [ "$t" = scene ] && seeds+=(scenes)
  local max_len=8192
  [ "$t" = scene ] && max_len=65536
  # The committed inputs first, each once: a case kept there (a fault found and fixed) that
  # comes back is named by its file.
  local replay=$build/replay_$t.log
  if ! "$build/fuzz_$t" -timeout=25 -rss_limit_mb=3072 -print_funcs=0 fuzz/corpus/$t/* >"$replay" 2>&1; then
    echo "fuzz_$t: FAULT FOUND replaying fuzz/corpus/$t (log $replay)"
    grep -E '^Running: |FUZZ FAULT|ERROR: |runtime error|SUMMARY' "$replay" | tail -5
    return 1
  fi
  echo "fuzz_$t: $(grep -c '^Executed ' "$replay") committed inputs replayed, no fault"
  echo "== fuzz_$t for ${seconds}s"
  if "$build/fuzz_$t" -max_total_time="$seconds" -max_len="$max_len" -timeout=25 -rss_limit_mb=3072 \
      -print_final_stats=1 -print_funcs=0 -artifact_prefix="$artifacts/" "$work" "${seeds[@]}" >"$log" 2>&1; then
    local runs last cov ft corp
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    last=$(grep -E '^#[0-9]+' "$log" | tail -1)
    cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
    ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
    corp=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$last")
    echo "fuzz_$t: ${runs:-?} executions, coverage ${cov:-?} edges, ${ft:-?} features, corpus ${corp:-?} inputs, no fault"
  else
    echo "fuzz_$t: FAULT FOUND (log $log, input in $artifacts/)"
    grep -E 'FUZZ FAULT|ERROR: |runtime error|SUMMARY' "$log" | head -5
    tail -40 "$log"
    return 1
  fi
}

mkdir -p "$build"
declare -A pid_of
for t in $targets; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
  fuzz_one "$t" >"$build/report_$t.txt" 2>&1 &
  pid_of[$t]=$!
done
status=0
for t in $targets; do
  wait "${pid_of[$t]}" || status=1
  cat "$build/report_$t.txt"
done
exit $status
