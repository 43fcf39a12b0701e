# Sourced by the web benchmarks that compare commands timed in one run.
#
# alternating_rounds CSV NAME COMMAND [NAME COMMAND ...] times the commands with hyperfine in 6
# rounds of 40 runs each (2 warm-up runs), in the given order in odd rounds and in the reverse
# order in even ones, so that a machine whose speed drifts during the run (other load, a core
# slower than the other) weighs on all alike. Every round's rows are appended to CSV, which is
# emptied first; the figures are means over all rounds. A failed round prints hyperfine's log
# (CSV.log) and ends the script.
alternating_rounds() {
  rounds_csv=$1
  shift
  pairs=0
  while [ $# -ge 2 ]; do
    pairs=$((pairs + 1))
    eval "round_name_$pairs=\$1 round_command_$pairs=\$2"
    shift 2
  done
  : > "$rounds_csv"
  round=1
  while [ $round -le 6 ]; do
    set --
    i=1
    while [ $i -le $pairs ]; do
      if [ $((round % 2)) -eq 1 ]; then k=$i; else k=$((pairs + 1 - i)); fi
      eval "set -- \"\$@\" -n \"\$round_name_$k\" \"\$round_command_$k\""
      i=$((i + 1))
    done
    hyperfine --style basic --warmup 2 --runs 40 --export-csv "$rounds_csv.round" "$@" \
      > "$rounds_csv.log" 2>&1 || { cat "$rounds_csv.log"; exit 1; }
    tail -n +2 "$rounds_csv.round" >> "$rounds_csv"
    round=$((round + 1))
  done
}
