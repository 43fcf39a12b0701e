#!/bin/sh
# The tools at work on copies of the sample family in examples/ (make demo-tools): Ordwin sorts,
# Mendral repairs, gedgen generates and gedlookup finds people through the record index.
# Usage: tools/demo-tools.sh <release build directory>
set -eu
build=$(cd "${1:-build/release}" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
work="$build/demo-tools"
rm -rf "$work"
mkdir -p "$work"
cd "$work"

section() { printf '\n==== %s\n' "$*"; }
show_names() { # the NAME lines of the individuals, in file order
  awk '/^0 /{indi = ($3 ~ /^INDI/)} indi && /^1 NAME/' "$1" | head -n "${2:-12}" | sed 's/^/    /'
}

section "Sorting the individuals of a copy of examples/family.ged by surname (Ordwin)"
cp "$top/examples/family.ged" family.ged
echo "  before:"
show_names family.ged 8
"$build/src/sorter/Ordwin" family.ged
echo "  after:"
show_names family.ged 8

section "Repairing a file with the faults one editor writes (Mendral)"
# A copy of the in-law database with those faults put in: a CHAR name to be replaced, a blank
# behind the surname slash, and cross-references without "@" signs.
sed -e 's#^\(1 NAME [^/]*\)/\([^ ]\)#\1/ \2#' -e 's#^\(1 FAM[SC]\) @\([^@]*\)@#\1 \2#' \
  -e 's#^\(1 \(HUSB\|WIFE\|CHIL\)\) @\([^@]*\)@#\1 \3#' "$top/examples/inlaws.ged" > inlaws.ged
printf 'UTF-8\r\n' > CHAR
echo "  before:"
grep -a -E '^1 (NAME|FAMS|FAMC|HUSB|WIFE|CHIL)' inlaws.ged | head -n 6 | sed 's/^/    /'
"$build/src/repair/Mendral" inlaws.ged
echo "  after:"
grep -a -E '^1 (NAME|FAMS|FAMC|HUSB|WIFE|CHIL)' inlaws.ged | head -n 6 | sed 's/^/    /'

section "A generated database of 2,000 people, sorted (gedgen, Ordwin)"
"$build/tools/gedgen/gedgen" 2000 --seed 7 -o big.ged
"$build/src/sorter/Ordwin" big.ged | tail -n 5
show_names big.ged 5

section "Finding people by identifier through the record index (gedlookup)"
mkdir -p data
cp "$top/examples/family.ged" "$top/examples/inlaws.ged" data/
for id in I3 I17 i4; do
  printf '  family %s: ' "$id"
  "$build/tools/gedlookup/gedlookup" data family "$id"
done
printf '  inlaws I3: '
"$build/tools/gedlookup/gedlookup" data inlaws I3
echo "  index files built on the first lookup:"
ls -l data/*.IDX | awk '{print "    " $5 " bytes  " $NF}'

printf '\nThe files of this demo are in %s\n' "$work"
