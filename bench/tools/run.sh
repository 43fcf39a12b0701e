#!/bin/sh
# Benchmarks of the GEDCOM tools, each against what a user could do with standard tools, timed
# in the same run with hyperfine on generated files of 100,000 and 1,000,000 individuals:
#   Ordwin  against sort_pipeline.sh (flatten records, GNU sort, unflatten): target ratio <= 1.5,
#           and Ordwin's peak memory (/usr/bin/time) under 32 MiB whatever the file size;
#   Mendral against repair_sed.sh (the same repairs with sed): target ratio <= 0.5.
# The tools rewrite their input, so every timed run starts from a fresh copy. Each comparison
# also checks that the tool and its reference wrote the same bytes. Then crowded.sh: Ordwin in a
# folder that also holds 10,000 other files.
# Usage: run.sh <build dir> <scratch dir>
set -eu
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
scratch=$2/tools
gedgen=$build/tools/gedgen/gedgen
ordwin=$build/src/sorter/Ordwin
mendral=$build/src/repair/Mendral
mkdir -p "$scratch"
root=$(cd "$2" && pwd)
cd "$scratch"
echo ANSEL > CHAR

# The mean time in seconds of the command in row $2 of hyperfine's CSV file $1.
mean_of() { awk -F, -v row="$2" 'NR == row + 1 { print $2 }' "$1"; }

# "yes" when two files hold the same bytes.
same() { if cmp -s "$1" "$2"; then echo yes; else echo NO; fi; }

for n in 100000 1000000; do
  source=generated-$n.ged
  damaged=damaged-$n.ged
  [ -s "$source" ] || "$gedgen" "$n" --seed 1 -o "$source"
  # The errors the repair tool mends: a blank behind the first "/" of a name, links without "@".
  [ -s "$damaged" ] || LC_ALL=C sed -e 's|^\(1 NAME [^/]*/\)|\1 |' \
    -e 's/^\(1 \(FAMS\|FAMC\|HUSB\|WIFE\|CHIL\)\) @\(.*\)@$/\1 \3/' "$source" > "$damaged"
  if [ "$n" -ge 1000000 ]; then runs=2; else runs=5; fi
  size=$(du -m "$source" | cut -f1)

  hyperfine --style basic --runs "$runs" --export-csv "sort-$n.csv" \
    --prepare "cp $source work.ged" \
    -n Ordwin "$ordwin work.ged" \
    -n pipeline "$here/sort_pipeline.sh work.ged" > "sort-$n.log"
  cp "$source" work.ged && "$ordwin" work.ged > /dev/null && mv work.ged ordwin.ged
  cp "$source" work.ged && "$here/sort_pipeline.sh" work.ged && mv work.ged pipeline.ged
  sorted_same=$(same ordwin.ged pipeline.ged)
  cp "$source" work.ged
  peak=$(/usr/bin/time -f %M "$ordwin" work.ged 2>&1 > /dev/null | tail -n 1)
  rm -f ordwin.ged pipeline.ged work.ged

  hyperfine --style basic --runs "$runs" --export-csv "repair-$n.csv" \
    --prepare "cp $damaged work.ged" \
    -n Mendral "$mendral work.ged" \
    -n sed "$here/repair_sed.sh work.ged" > "repair-$n.log"
  cp "$damaged" work.ged && "$mendral" work.ged && mv work.ged mendral.ged
  cp "$damaged" work.ged && "$here/repair_sed.sh" work.ged && mv work.ged sed.ged
  repaired_same=$(same mendral.ged sed.ged)
  rm -f mendral.ged sed.ged work.ged

  awk -v n="$n" -v mb="$size" -v runs="$runs" \
      -v o="$(mean_of "sort-$n.csv" 1)" -v p="$(mean_of "sort-$n.csv" 2)" \
      -v m="$(mean_of "repair-$n.csv" 1)" -v s="$(mean_of "repair-$n.csv" 2)" \
      -v peak="$peak" -v ss="$sorted_same" -v rs="$repaired_same" 'BEGIN {
    printf "%d individuals (%d MB), mean of %d runs each:\n", n, mb, runs
    printf "  Ordwin   %7.2f s   pipeline %7.2f s   ratio %.2f (target <= 1.5)   same output: %s\n", o, p, o / p, ss
    printf "  Ordwin peak memory %.1f MiB (target < 32)\n", peak / 1024
    printf "  Mendral  %7.2f s   sed      %7.2f s   ratio %.2f (target <= 0.5)   same output: %s\n", m, s, m / s, rs
  }'
done

"$here/crowded.sh" "$build" "$root"
