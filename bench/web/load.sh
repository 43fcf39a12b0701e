#!/bin/sh
# Load through lighttpd: the person pages of random people of a 100,000-individual generated
# database, asked for by 8 concurrent clients for 20 seconds with wrk. Prints requests per
# second, the median and 99th percentile latency and the failed requests.
# Usage: bench/web/load.sh <release build dir> <scratch dir>
# LOAD_PEOPLE, LOAD_CLIENTS and LOAD_SECONDS change the size, the clients and the duration.
set -eu
build=$(cd "${1:-build/release}" && pwd)
scratch=${2:-$build/bench-scratch}
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
people=${LOAD_PEOPLE:-100000}
clients=${LOAD_CLIENTS:-8}
seconds=${LOAD_SECONDS:-20}
export LOAD_PEOPLE="$people"
command -v wrk >/dev/null || { echo "wrk is missing: BENCH_DEPS=1 tools/ensure-deps.sh" >&2; exit 1; }
lighttpd=$(command -v lighttpd || echo /usr/sbin/lighttpd)

mkdir -p "$scratch"
ged=$scratch/web-load-$people.ged
if [ ! -s "$ged" ]; then
  "$build/tools/gedgen/gedgen" "$people" --seed 17 -o "$ged.tmp" >/dev/null && mv "$ged.tmp" "$ged"
fi
site=$scratch/web-load-site
rm -rf "$site"
"$top/tools/site/make-site.sh" "$build" "$site" >/dev/null
cp "$ged" "$site/cgi-bin/data/load.ged"

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$top/tools/site/lighttpd-conf.sh" --port "$port" --errorlog "$scratch/web-load-error.log" \
  "$site" > "$scratch/web-load-lighttpd.conf"
"$lighttpd" -D -f "$scratch/web-load-lighttpd.conf" </dev/null &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
base="http://127.0.0.1:$port"
tries=0
until curl -s -o /dev/null "$base/"; do
  tries=$((tries + 1))
  [ "$tries" -lt 100 ] || { echo "lighttpd did not start" >&2; exit 1; }
  sleep 0.1
done
# The first request builds the index; the load measures the pages of a database with index.
curl -s -o /dev/null "$base/cgi-bin/tolvar.cmd?D=load&P=I1"
[ -s "$site/cgi-bin/data/load.IDX" ] || { echo "no index was built" >&2; exit 1; }

echo "person pages of random people of $people individuals through lighttpd," \
  "$clients clients, $seconds s (wrk):"
threads=$((clients < 2 ? clients : 2))
wrk -t "$threads" -c "$clients" -d "${seconds}s" --timeout 10s -s "$here/load.lua" "$base/" \
  | sed -n '/^requests:/,$p'
