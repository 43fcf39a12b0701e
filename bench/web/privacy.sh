#!/bin/sh
# The cost of the privacy rule for people presumed living: the CGI program, one cold process per
# request, on a generated database of 1,000,000 individuals, each page with the rule on
# (Privacy.Living on) against the same page with the rule off (Privacy.Living off), measured in
# the same run (limit 1.05 each):
#   - the person page of a well-connected person;
#   - the page of everyone, names only.
# Usage: privacy.sh <build dir> <scratch dir>; the generated file is kept there and reused (the
# same file as the other web benchmarks).
set -eu
build=$(cd "$1" && pwd)
scratch=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
gedgen=$build/tools/gedgen/gedgen
tolvar=$build/src/web/Tolvar
utf8=$scratch/gedcom-1m-utf8.ged
if [ ! -s "$utf8" ]; then
  "$gedgen" 1000000 --seed 1 -o "$utf8.tmp" && mv "$utf8.tmp" "$utf8"
fi
# Two sites that differ only in their settings file, sharing the database (each builds its own
# index once, before the timing).
off=$scratch/privacy-off
on=$scratch/privacy-on
for site in "$off" "$on"; do
  mkdir -p "$site/data"
  ln -sf "$utf8" "$site/data/big.GED"
done
echo "Privacy.Living off" > "$off/privacy"
echo "Privacy.Living on" > "$on/privacy"

person=$(awk -f "$here/well_connected.awk" "$utf8")
export HTTP_ACCEPT_LANGUAGE=en
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
csv=$scratch/privacy-hyperfine.csv

# Times the query in both sites and prints the ratio on / off of the mean wall-clock time, and
# of the processor time (user and system), which a busy machine disturbs less, with the page
# sizes. The two are timed twice, in both orders, so that a change of load in between weighs on
# both alike; the figures of the two rounds are averaged.
compare() {
  label=$1 query=$2 warmup=$3 runs=$4
  export QUERY_STRING="$query"
  (cd "$off" && "$tolvar" > page.html)  # builds the index when it is missing
  (cd "$on" && "$tolvar" > page.html)
  offCommand="env -C '$off' '$tolvar'"
  onCommand="env -C '$on' '$tolvar'"
  log=$scratch/privacy-timing.txt
  hyperfine --style basic -N --warmup "$warmup" --runs "$runs" --export-csv "$csv" \
    "$offCommand" "$onCommand" > "$log" 2>&1 || { cat "$log"; exit 1; }
  cp "$csv" "$csv.1"
  hyperfine --style basic -N --warmup "$warmup" --runs "$runs" --export-csv "$csv" \
    "$onCommand" "$offCommand" >> "$log" 2>&1 || { cat "$log"; exit 1; }
  # Per setting: mean wall time and mean processor time over both rounds.
  set -- $(awk -F, 'FNR > 1 { on = index($1, "privacy-on") > 0; wall[on] += $2 / 2;
                               cpu[on] += ($5 + $6) / 2 }
                    END { print wall[1], wall[0], cpu[1], cpu[0] }' "$csv.1" "$csv")
  echo "$label: $(ratio "$1" "$2") x rule off   (rule on $1 s, rule off $2 s; limit 1.05;" \
    "pages $(wc -c < "$on/page.html") and $(wc -c < "$off/page.html") bytes)"
  echo "    processor time: $(ratio "$3" "$4") x rule off   (rule on $3 s, rule off $4 s)"
}

echo "Tolvar, 1,000,000 individuals ($(wc -c < "$utf8") bytes), rule on against rule off"
compare "person page $person" "D=big&P=$person" 10 200
compare "everyone page" "D=big&V=E" 1 6
