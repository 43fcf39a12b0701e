#!/bin/sh
# The demo: the sample family of examples/ published on the web. Lays out a site in
# <build>/demo/site (Tolvar with both databases, the example templates and pictures, and the
# static page of each database written by Vesmark), then serves it with lighttpd on 127.0.0.1,
# port 8080 or $PORT, in the foreground until Ctrl-C.
# Usage: tools/demo.sh <release build directory>
set -eu
build=$(cd "${1:-build/release}" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
port=${PORT:-8080}
case $port in '' | *[!0-9]*)
  echo "PORT must be a port number, not '$port'" >&2
  exit 2 ;;
esac
lighttpd=$(command -v lighttpd || echo /usr/sbin/lighttpd)
[ -x "$lighttpd" ] || { echo "lighttpd is missing: run tools/ensure-deps.sh" >&2; exit 1; }

work=$build/demo
site=$work/site
rm -rf "$work"
mkdir -p "$work"

static=""
if [ -x "$build/src/generator/Vesmark" ]; then static="--static"; fi
# shellcheck disable=SC2086
"$top/tools/site/make-site.sh" --data "$top/examples" --templates "$top/examples/templates" \
  --images "$top/examples/images" $static "$build" "$site" >/dev/null

base="http://127.0.0.1:$port"
person="/cgi-bin/tolvar.cmd?D=family&P=I1"
everyone="/cgi-bin/tolvar.cmd?D=family&V=E"
everyone_all="/cgi-bin/tolvar.cmd?D=family&V=G"
inlaws="/cgi-bin/tolvar.cmd?D=inlaws&V=E"
search="/cgi-bin/tolvar.cmd?D=family&V=F&N=van+der+Berg"

# A start page that leads to the rest.
{
  echo '<!DOCTYPE html>'
  echo '<html><head><meta charset="utf-8"><title>The Ashworth and Fairbairn families</title></head>'
  echo '<body style="font-family: sans-serif; max-width: 40em; margin: 2em auto">'
  echo '<h1>The Ashworth and Fairbairn families</h1>'
  echo '<p>A sample family tree in two linked databases; every person in it is invented.</p>'
  echo '<ul>'
  echo "<li><a href=\"${person}\">Thomas Ashworth</a>, the person the family is built around</li>"
  echo "<li><a href=\"${everyone}\">Everyone in the Ashworth database</a></li>"
  echo "<li><a href=\"${inlaws}\">Everyone in the Fairbairn database</a></li>"
  echo "<li><a href=\"${everyone_all}\">Everyone in both databases</a></li>"
  echo "<li><a href=\"${search}\">The van der Bergs</a>, found by the search (every page's header has its form)</li>"
  for page in "$site"/htdocs/*.html; do
    [ -f "$page" ] || continue
    name=$(basename "$page")
    [ "$name" = index.html ] && continue
    echo "<li><a href=\"/${name}\">${name}</a>: the static page of one database</li>"
  done
  echo '</ul></body></html>'
} > "$site/htdocs/index.html"

"$top/tools/site/lighttpd-conf.sh" --port "$port" "$site" > "$work/lighttpd.conf"
"$lighttpd" -tt -f "$work/lighttpd.conf"

echo "The sample family is published at $base/"
echo
echo "  $base$person"
echo "      Thomas Ashworth, the family's central person"
echo "  $base$everyone"
echo "  $base$inlaws"
echo "      everyone in the Ashworth and in the Fairbairn database"
echo "  $base$everyone_all"
echo "      everyone in both databases"
echo "  $base$search"
echo "      a search for people by their names (every page's header has the form)"
if [ -n "$static" ]; then
  echo "  $base/family.html"
  echo "  $base/inlaws.html"
  echo "      the static page of each database, written by Vesmark"
else
  echo "  (Vesmark is not built, so there is no static page)"
fi
echo
echo "The site is in $site; the server's errors follow below. Press Ctrl-C to stop."

# lighttpd runs in the background of this shell so that the shell can hand Ctrl-C on to it
# (a background child ignores SIGINT) and report the end.
"$lighttpd" -D -f "$work/lighttpd.conf" </dev/null &
server=$!
stopping=0
trap 'stopping=1; kill -TERM "$server" 2>/dev/null || true' INT TERM
status=0
wait "$server" || status=$?
if [ "$stopping" = 1 ]; then  # the trap ended the wait: wait for lighttpd itself to end
  status=0
  wait "$server" || status=$?
fi
trap - INT TERM
echo
if [ "$status" -eq 0 ]; then echo "Server stopped."; else echo "lighttpd ended with status $status" >&2; fi
exit "$status"
