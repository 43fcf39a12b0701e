#!/bin/sh
# Page rendering: the CGI person section of the most connected person of a generated database of
# 1,000,000 individuals (index present, file in the cache), written many times in one process,
# against one cold start of a static C program that does nothing, timed in the same run. The
# section should cost at most a third of that start, so that a request is dominated by the
# process start. Usage: run.sh <build dir> <scratch dir>; the generated file is shared with the
# other benchmarks.
set -eu
build=$(cd "$1" && pwd)
scratch=$(cd "$2" && pwd)
source=$(cd "$(dirname "$0")/../.." && pwd)
gedgen=$build/tools/gedgen/gedgen
bench=$build/bench/render/render_bench
empty=$build/bench/render/empty_main
utf8=$scratch/gedcom-1m-utf8.ged
if [ ! -s "$utf8" ]; then
  "$gedgen" 1000000 --seed 1 -o "$utf8.tmp" && mv "$utf8.tmp" "$utf8"
fi
data=$scratch/render-data
mkdir -p "$data"
ln -sf "$utf8" "$data/big.GED"

# The most connected person: the most families and children of his own families.
set -- $(awk '
  { sub(/\r$/, "") }
  /^0 / { fam = ($3 == "FAM") ? ++families : 0; next }
  fam && $2 == "HUSB" { husband[fam] = $3 }
  fam && $2 == "WIFE" { wife[fam] = $3 }
  fam && $2 == "CHIL" { children[fam]++ }
  END {
    for (f in husband) links[husband[f]] += 1 + children[f]
    for (f in wife) links[wife[f]] += 1 + children[f]
    for (p in links) if (links[p] > most) { most = links[p]; best = p }
    gsub("@", "", best)
    print best, most
  }' "$utf8")
id=$1
links=$2

# The first run builds the index when it is missing; the timed runs find it present.
"$bench" "$data" big "$id" "$source/lang" 1 > /dev/null
set -- $("$bench" "$data" big "$id" "$source/lang" 2000)
micros=$1
records=$2
bytes=$3

csv=$scratch/render-hyperfine.csv
hyperfine --style basic -N --warmup 20 --runs 300 --export-csv "$csv" "$empty" \
  > "$scratch/render-start.txt" 2>&1 || { cat "$scratch/render-start.txt"; exit 1; }
start=$(awk -F, 'NR == 2 { printf "%.1f", $2 * 1000000 }' "$csv")
echo "Person section of $id ($links families and children), 1,000,000 individuals"
echo "section:     $micros us per section, $records records read, $bytes bytes of HTML"
echo "cold start:  $start us (static C program that does nothing)"
echo "ratio:       $(awk -v a="$micros" -v b="$start" 'BEGIN { printf "%.2f", a / b }') x cold start (target at most 0.33)"
