#!/usr/bin/env bash
# Runs the fuzz targets built by the fuzz preset, each for a bounded time.
#
#     fuzz/run.sh [-t SECONDS] [-n EXECUTIONS] [-w WORKERS] [-o DIR] [TARGET...]
#
#   -t  time per target (default 20, or no limit with -n)
#   -n  executions per target, shared out among the workers
#   -w  parallel fuzzing processes per target (default 1)
#   -o  where each target's log, new inputs and findings go
#       (default build/fuzz/findings/TARGET)
#   TARGET...  the targets to run (default: all of them)
#
# A target starts from its seed corpus (fuzz/corpus/TARGET) and its
# regression inputs (fuzz/regressions/TARGET); the inputs it finds go to the
# output directory, never into the repository. Any crash, leak, sanitizer
# report or timeout (an input that runs longer than 10 s) fails the target;
# the offending input is left in the output directory. The exit status is
# non-zero when any target failed. Each target's total of executions is
# printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD

seconds=
executions=0
workers=1
out_root=$source_dir/build/fuzz/findings
while getopts "t:n:w:o:" option; do
  case $option in
    t) seconds=$OPTARG ;;
    n) executions=$OPTARG ;;
    w) workers=$OPTARG ;;
    o) out_root=$(realpath -m "$OPTARG") ;;
    *) sed -n '2,21p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [ -z "$seconds" ]; then
  if [ "$executions" -gt 0 ]; then seconds=0; else seconds=20; fi
fi

bin_dir=$source_dir/build/fuzz/fuzz
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for binary in "$bin_dir"/velm_fuzz_*; do
    [ -x "$binary" ] && targets+=("${binary##*/velm_fuzz_}")
  done
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets in $bin_dir: run 'cmake --workflow --preset fuzz' first" >&2
  exit 2
fi

failed=()
summary=()
for target in "${targets[@]}"; do
  binary=$bin_dir/velm_fuzz_$target
  if [ ! -x "$binary" ]; then
    echo "no fuzz target $target" >&2
    exit 2
  fi
  out=$out_root/$target
  rm -rf "$out"
  mkdir -p "$out/corpus"
  seeds=("$source_dir/fuzz/corpus/$target")
  [ -d "$source_dir/fuzz/regressions/$target" ] && seeds+=("$source_dir/fuzz/regressions/$target")

  echo "== $target: ${seconds} s (0: no limit), $executions executions (0: no limit), $workers worker(s)"
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$out/")
  [ "$executions" -gt 0 ] && options+=(-runs=$(((executions + workers - 1) / workers)))
  # Several workers run as libFuzzer jobs, each logging to fuzz-N.log in
  # the working directory.
  [ "$workers" -gt 1 ] && options+=(-jobs="$workers" -workers="$workers")
  status=0
  (cd "$out" && "$binary" "${options[@]}" "$out/corpus" "${seeds[@]}" > "$out/fuzz.log" 2>&1) || status=$?
  # With several workers the jobs' logs count; fuzz.log repeats them.
  logs=("$out"/fuzz.log)
  [ "$workers" -gt 1 ] && logs=("$out"/fuzz-*.log)
  runs=0
  for log in "${logs[@]}"; do
    [ -f "$log" ] || continue
    n=$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\)$/\1/p' "$log" | tail -1)
    runs=$((runs + ${n:-0}))
  done
  findings=$(find "$out" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
      -o -name 'oom-*' -o -name 'slow-unit-*' \) | sort)
  # A job that stopped on its own (a report) leaves no finding only when it
  # could not write one; its log says why.
  if [ $status -ne 0 ] || [ -n "$findings" ] || grep -qE 'ERROR: (libFuzzer|AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer)|runtime error:|check failed' "$out"/fuzz*.log; then
    failed+=("$target")
    echo "FAILED $target (status $status); see $out" >&2
    for finding in $findings; do echo "  $finding" >&2; done
    grep -hE -A12 'ERROR:|runtime error:|check failed' "$out"/fuzz*.log | head -40 >&2 || true
  fi
  summary+=("$(printf '%-20s %12d executions' "$target" "$runs")")
done

printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz targets failed: ${failed[*]}" >&2
  exit 1
fi
