#!/bin/sh
# Load through lighttpd on a generated database of 100,000 individuals, in two rounds:
#   plain    32 concurrent clients for 60 s (wrk), a mix of pages (load.lua): person pages and
#            ancestor lists (names only) of random people and, one request in a hundred, the page
#            of everyone (about 7 MiB with 100,000 people);
#   replace  the same load while the database file is replaced ten times, each time as a whole:
#            written beside data/ and renamed into place, alternately the database's other
#            version (the same identifiers with other people: another generated file) and the
#            version in place as Ordwin sorted it (run on a copy before the round, so that the
#            replacements stay evenly spread).
# Every response is checked (load.lua): it must be a complete page of the person asked for, by
# the name that person has in one of the versions; a failed or wrong response fails the script.
# wrk waits up to two minutes for a response before it counts it as failed: under the full load
# on two cores the page of everyone takes up to about 30 s (lighttpd sends it only once the
# program has written all of it), which the 99th percentile shows.
# After the replacing round the record index must be current: its time is the database file's,
# no temporary file is left, and one more request uses it without building it again.
# Prints for each round the requests per second, median and 99th percentile latency, failed and
# wrong responses.
#
# Usage: bench/web/load.sh <release build dir> <scratch dir>
# Environment: LOAD_PEOPLE (100000), LOAD_CLIENTS (32), LOAD_SECONDS (60), LOAD_REPLACEMENTS
# (10), LOAD_SAMPLE (people asked for, 5000), LOAD_MIX (see load.lua), LOAD_ROUNDS ("plain
# replace").
set -eu
build=$(cd "${1:-build/release}" && pwd)
mkdir -p "${2:-$build/bench-scratch}"
scratch=$(cd "${2:-$build/bench-scratch}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
people=${LOAD_PEOPLE:-100000}
clients=${LOAD_CLIENTS:-32}
seconds=${LOAD_SECONDS:-60}
replacements=${LOAD_REPLACEMENTS:-10}
sample=${LOAD_SAMPLE:-5000}
rounds=${LOAD_ROUNDS:-plain replace}
command -v wrk >/dev/null || { echo "wrk is missing: BENCH_DEPS=1 tools/ensure-deps.sh" >&2; exit 1; }
lighttpd=$(command -v lighttpd || echo /usr/sbin/lighttpd)
gedgen=$build/tools/gedgen/gedgen
ordwin=$build/src/sorter/Ordwin

# The two versions of the database: the same identifiers I1 .. I<people>, other people.
versionA=$scratch/web-load-$people-a.ged
versionB=$scratch/web-load-$people-b.ged
for version in "a 17" "b 18"; do
  set -- $version
  file=$scratch/web-load-$people-$1.ged
  if [ ! -s "$file" ]; then
    "$gedgen" "$people" --seed "$2" -o "$file.tmp" >/dev/null && mv "$file.tmp" "$file"
  fi
done

# The sample and the titles its pages may carry: the first NAME of each person in each version,
# slashes taken out, blanks folded and "&", "<", ">", '"' written as the pages write them.
names=$scratch/web-load-$people-names.tsv
awk -v sample="$sample" -v people="$people" '
  function escaped(text) {
    gsub(/&/, "\\&amp;", text); gsub(/</, "\\&lt;", text); gsub(/>/, "\\&gt;", text)
    gsub(/"/, "\\&quot;", text)
    return text
  }
  FNR == 1 { version++ }
  { sub(/\r$/, "") }
  /^0 / { id = ($2 ~ /^@I[0-9]+@$/ && $3 ~ /^INDI/) ? substr($2, 2, length($2) - 2) : ""; next }
  id != "" && /^1 NAME / && !((id, version) in name) {
    text = substr($0, 8); gsub(/\//, " ", text); gsub(/[ \t]+/, " ", text)
    sub(/^ /, "", text); sub(/ $/, "", text)
    name[id, version] = escaped(text)
  }
  END {
    srand(5)
    for (k = 1; k <= people; k++) {
      id = "I" k
      if (rand() * people < sample && (id, 1) in name && (id, 2) in name) {
        print id "\t" name[id, 1] "\t" name[id, 2]
      }
    }
  }' "$versionA" "$versionB" > "$names"

site=$scratch/web-load-site
data=$site/cgi-bin/data
work=$scratch/web-load-work
rm -rf "$site" "$work"
mkdir -p "$work"
"$top/tools/site/make-site.sh" "$build" "$site" >/dev/null
cp "$versionA" "$data/load.ged"

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$top/tools/site/lighttpd-conf.sh" --port "$port" --errorlog "$scratch/web-load-error.log" \
  "$site" > "$scratch/web-load-lighttpd.conf"
"$lighttpd" -D -f "$scratch/web-load-lighttpd.conf" </dev/null &
server=$!
replacer=""
trap 'kill "$server" $replacer 2>/dev/null || true' EXIT
base="http://127.0.0.1:$port"
tries=0
until curl -s -o /dev/null "$base/"; do
  tries=$((tries + 1))
  [ "$tries" -lt 100 ] || { echo "lighttpd did not start" >&2; exit 1; }
  sleep 0.1
done
# The first request builds the index; the load measures the pages of a database with index.
first=$(head -1 "$names" | cut -f1)
curl -s -o /dev/null "$base/cgi-bin/tolvar.cmd?D=load&P=$first"
[ -s "$data/load.IDX" ] || { echo "no index was built" >&2; exit 1; }

# Modification time of a file to the nanosecond, and its inode.
mtime() { date -r "$1" +%s.%N; }
inode() { stat -c %i "$1"; }

# Ordwin's sorting of each version, made on a copy before the round: under load a run takes
# longer than the time between two replacements, which must stay evenly spread.
sort_versions() {
  for version in a b; do
    if [ "$version" = a ]; then cp "$versionA" "$work/load.ged"; else cp "$versionB" "$work/load.ged"; fi
    began=$(date +%s.%N)
    (cd "$work" && "$ordwin" load.ged >"$work/ordwin.log" 2>&1) ||
      { echo "Ordwin failed:" >&2; cat "$work/ordwin.log" >&2; exit 1; }
    mv "$work/load.ged" "$work/sorted-$version.ged"
    echo "  Ordwin sorted a copy of version $version in" \
      "$(awk -v a="$began" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }') s"
  done
}

# Replaces data/load.ged `replacements` times, evenly spread over the round, each time by a new
# file written beside it and renamed into place: alternately the other version, and Ordwin's
# sorting of the version in place.
replace_during_round() {
  live=a
  start=$(date +%s)
  i=1
  while [ "$i" -le "$replacements" ]; do
    due=$((start + i * seconds / (replacements + 1)))
    now=$(date +%s)
    [ "$now" -ge "$due" ] || sleep $((due - now))
    if [ $((i % 2)) = 1 ]; then
      if [ "$live" = a ]; then live=b; next=$versionB; else live=a; next=$versionA; fi
      what="version $live"
    else
      next=$work/sorted-$live.ged
      what="version $live sorted by Ordwin"
    fi
    cp "$next" "$data/.load.ged.new"
    mv "$data/.load.ged.new" "$data/load.ged"
    echo "  $(date +%T) replacement $i: $what renamed into place"
    i=$((i + 1))
  done
}

run_wrk() { # <output file>
  LOAD_NAMES=$names LOAD_TOTAL=$people LOAD_DB=load \
    wrk -t "$clients" -c "$clients" -d "${seconds}s" --timeout 120s -s "$here/load.lua" "$base/" \
    > "$1" 2>&1
}

echo "uptime: $(uptime)"
status=0
for round in $rounds; do
  out=$scratch/web-load-$round.txt
  case $round in
    plain)
      echo "pages of $people individuals through lighttpd, $clients clients, $seconds s (wrk):"
      run_wrk "$out" || status=1
      ;;
    replace)
      echo "the same while the database is replaced $replacements times:"
      sort_versions
      replace_during_round &
      replacer=$!
      run_wrk "$out" || status=1
      wait "$replacer" || status=1
      replacer=""
      ;;
    *) echo "unknown round $round" >&2; exit 2 ;;
  esac
  sed -n '/^requests:/,$p' "$out"
  grep -q '^requests:' "$out" || { cat "$out"; status=1; }
done

if [ "${rounds#*replace}" != "$rounds" ]; then
  # The index ends current: the database file's time, no build left unfinished, and a request
  # that uses it as it is.
  leftovers=$(ls -a "$data" | grep -c '^load\.IDX\.' || true)
  indexed=$(inode "$data/load.IDX")
  person=$(tail -1 "$names" | cut -f1)
  curl -s -o "$scratch/web-load-last.html" "$base/cgi-bin/tolvar.cmd?D=load&P=$person"
  echo "index after the replacements: time $(mtime "$data/load.IDX"), database file" \
    "$(mtime "$data/load.ged"); $leftovers temporary files;" \
    "$([ "$(inode "$data/load.IDX")" = "$indexed" ] && echo "kept" || echo "built again")" \
    "by the next request"
  if [ "$(mtime "$data/load.IDX")" != "$(mtime "$data/load.ged")" ] || [ "$leftovers" != 0 ] ||
     [ "$(inode "$data/load.IDX")" != "$indexed" ] ||
     ! grep -q '</body></html>' "$scratch/web-load-last.html"; then
    echo "the index is not current after the replacements" >&2
    status=1
  fi
fi
echo "uptime: $(uptime)"
[ "$status" = 0 ] || echo "FAILED: see the figures above and $scratch/web-load-error.log" >&2
exit "$status"
