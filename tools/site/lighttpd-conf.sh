#!/bin/sh
# Writes a lighttpd configuration for a site laid out by make-site.sh to standard output.
# Usage: tools/site/lighttpd-conf.sh [--bind ADDRESS] [--port N] [--errorlog FILE] SITE_DIR
#
# What it serves:
#   /                     SITE_DIR/htdocs (static pages, for example those of Vesmark)
#   /images/              SITE_DIR/images (the pictures that person pages show)
#   /cgi-bin/tolvar.cmd   the CGI script; nothing else of SITE_DIR/cgi-bin is reachable, so the
#                         GEDCOM files, indexes, templates and the program itself stay private.
# Without --errorlog, lighttpd writes its errors (and the CGI program's standard error) to its
# own standard error.
set -eu

usage() { echo "usage: $0 [--bind ADDRESS] [--port N] [--errorlog FILE] SITE_DIR" >&2; exit 2; }
bind=127.0.0.1
port=8080
errorlog=""
while [ $# -gt 1 ]; do
  case $1 in
    --bind) bind=$2; shift 2 ;;
    --port) port=$2; shift 2 ;;
    --errorlog) errorlog=$2; shift 2 ;;
    *) usage ;;
  esac
done
[ $# -eq 1 ] || usage
case $port in '' | *[!0-9]*) usage ;; esac
[ -d "$1/cgi-bin" ] || { echo "$0: $1 is not a site (no cgi-bin/)" >&2; exit 1; }
site=$(cd "$1" && pwd -P)
case $site$errorlog$bind in *'"'* | *'\'*)
  echo "$0: paths with double quotes or backslashes cannot be written into the configuration" >&2
  exit 1 ;;
esac

cat <<CONF
# lighttpd configuration of the site in $site
server.modules = ("mod_access", "mod_alias", "mod_cgi")
server.bind = "$bind"
server.port = $port
server.document-root = "$site/htdocs"
index-file.names = ("index.html")
mimetype.assign = (
  ".html" => "text/html",
  ".png"  => "image/png",
  ".jpg"  => "image/jpeg",
  ".jpeg" => "image/jpeg",
  ".gif"  => "image/gif",
  ".css"  => "text/css",
  ".txt"  => "text/plain; charset=utf-8",
)
alias.url = (
  "/cgi-bin/tolvar.cmd" => "$site/cgi-bin/tolvar.cmd",
  "/images/" => "$site/images/",
)
\$HTTP["url"] == "/cgi-bin/tolvar.cmd" {
  # Run the script itself (it starts with #!/bin/sh).
  cgi.assign = ("" => "")
}
CONF
if [ -n "$errorlog" ]; then
  printf 'server.errorlog = "%s"\n' "$errorlog"
fi
