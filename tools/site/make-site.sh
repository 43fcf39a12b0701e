#!/bin/sh
# Lays out (or updates) a site for Tolvar in a directory:
#   SITE/cgi-bin/Tolvar, tolvar.cmd, Tolvar.<CODE>.lng   the program, its script, languages
#   SITE/cgi-bin/data/                                    the GEDCOM databases and their indexes
#   SITE/cgi-bin/head, header, footer (.<code> variants)  the site owner's page templates
#   SITE/images/                                          pictures, served as /images/
#   SITE/htdocs/                                          static pages, served as /
#   SITE/htdocs/tolvar.css                                the stylesheet the "head" template links
#
# Usage: tools/site/make-site.sh [--data DIR] [--templates DIR] [--images DIR] [--static]
#                                BUILD_DIR SITE_DIR
#   --data DIR       copy the GEDCOM files of DIR (*.ged, any letter case) into data/, with the
#                    per-database templates (NAME.head, NAME.header, NAME.footer and their .<code>
#                    variants); a GEDZIP archive NAME.gdz becomes database NAME (its gedcom.ged is
#                    data/NAME.GED), its other members go below images/NAME/
#   --templates DIR  copy head, header, footer and their .<code> variants from DIR into cgi-bin/
#   --images DIR     copy the files of DIR into images/
#   --static         write the static page of every database in data/ with Vesmark into htdocs/
#
# The program, the script, the language files and the stylesheet are always replaced; data,
# templates and images only when asked. A site without a "head" template gets one that links the
# stylesheet. Each file is written beside its place and renamed into it, so that a server
# answering requests meanwhile sees the old file or the new one, never half of one. A database
# that is replaced loses its index, which the next request builds anew.
set -eu

usage() {
  echo "usage: $0 [--data DIR] [--templates DIR] [--images DIR] [--static] BUILD_DIR SITE_DIR" >&2
  exit 2
}
data="" templates="" images="" static=0
while [ $# -gt 2 ]; do
  case $1 in
    --data) data=$2; shift 2 ;;
    --templates) templates=$2; shift 2 ;;
    --images) images=$2; shift 2 ;;
    --static) static=1; shift ;;
    *) usage ;;
  esac
done
[ $# -eq 2 ] || usage

# GEDZIP archives (NAME.gdz: a zip holding gedcom.ged and the media files it names) are unpacked
# with bsdtar (Debian's libarchive-tools). check_gedzip ARCHIVE refuses an archive, with a message
# that names it and the reason, unless every member is a plain file or folder whose name stays
# inside the archive's folder (no absolute name, no ".." part, no backslash), and it holds exactly
# one gedcom.ged. Every archive is checked before anything of the site is written.
check_gedzip() {
  if ! listing=$(bsdtar -tf "$1" 2>/dev/null) || ! types=$(bsdtar -tvf "$1" 2>/dev/null); then
    refuse_gedzip "$1" "it is not a readable zip archive"
  fi
  if printf '%s\n' "$types" | cut -c1 | grep -qv '^[-d]$'; then
    refuse_gedzip "$1" "it holds a link or another member that is not a plain file or folder"
  fi
  geds=0
  while IFS= read -r member; do
    case $member in
      /* | .. | ../* | */.. | */../* | *\\*)
        refuse_gedzip "$1" "its member \"$member\" would be written outside the folder" ;;
    esac
    if [ "${member#./}" = gedcom.ged ]; then geds=$((geds + 1)); fi
  done <<LISTING
$listing
LISTING
  [ "$geds" = 1 ] || refuse_gedzip "$1" "it holds $geds members named gedcom.ged instead of one"
}

refuse_gedzip() {
  echo "$0: refusing the GEDZIP archive $1: $2; nothing of it was written" >&2
  exit 1
}

# The database name of an archive: its file name without ".gdz", letters A to Z made a to z (the
# name requests use).
gedzip_name() {
  name=$(basename "$1")
  printf '%s' "${name%.*}" | tr 'A-Z' 'a-z'
}

# install_gedzip ARCHIVE: unpacks the checked archive into a temporary folder of the site, then
# installs its gedcom.ged as data/NAME.GED and every other file as images/NAME/<member name>.
install_gedzip() {
  name=$(gedzip_name "$1")
  unpacked=$(mktemp -d "$site/.gedzip.XXXXXX")
  if ! bsdtar -xf "$1" -C "$unpacked" --no-same-owner --no-same-permissions 2>/dev/null ||
    [ -n "$(find "$unpacked" -mindepth 1 ! -type f ! -type d -print -quit)" ]; then
    rm -rf -- "$unpacked"
    refuse_gedzip "$1" "it could not be unpacked as checked"
  fi
  install_file 644 "$unpacked/gedcom.ged" "$cgi/data/$name.GED"
  for idx in "$cgi/data/$name".[iI][dD][xX] "$cgi/data/$name".[nN][dD][xX]; do
    [ -e "$idx" ] && rm -f -- "$idx"
  done
  (cd "$unpacked" && find . -type f ! -path ./gedcom.ged) | while IFS= read -r member; do
    member=${member#./}
    mkdir -p "$site/images/$name/$(dirname "$member")"
    install_file 644 "$unpacked/$member" "$site/images/$name/$member"
  done
  rm -rf -- "$unpacked"
}

# Every archive is checked before anything is written.
if [ -n "$data" ]; then
  for file in "$data"/*.[gG][dD][zZ]; do
    if [ -f "$file" ]; then check_gedzip "$file"; fi
  done
fi

top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
tolvar=$build/src/web/Tolvar
vesmark=$build/src/generator/Vesmark
[ -x "$tolvar" ] || { echo "$0: $tolvar is not built" >&2; exit 1; }
if [ "$static" = 1 ] && [ ! -x "$vesmark" ]; then
  echo "$0: $vesmark is not built" >&2
  exit 1
fi

mkdir -p "$2"
site=$(cd "$2" && pwd)
cgi=$site/cgi-bin
mkdir -p "$cgi/data" "$site/images" "$site/htdocs"

# install MODE SOURCE DESTINATION: copy beside the destination, then rename into place (a
# running Tolvar cannot be overwritten in place, and readers never see a partial file).
install_file() {
  tmp=$(dirname "$3")/.new.$(basename "$3")
  cp -- "$2" "$tmp"
  chmod "$1" "$tmp"
  mv -f -- "$tmp" "$3"
}

install_file 755 "$tolvar" "$cgi/Tolvar"
install_file 755 "$top/tools/site/tolvar.cmd" "$cgi/tolvar.cmd"
for lng in "$top"/lang/Tolvar.*.lng; do
  install_file 644 "$lng" "$cgi/$(basename "$lng")"
done

is_template() { # head, header, footer, or one of them with a .<code> ending
  case $1 in head | header | footer | head.* | header.* | footer.*) return 0 ;; *) return 1 ;; esac
}

if [ -n "$data" ]; then
  for file in "$data"/*; do
    [ -f "$file" ] || continue
    name=$(basename "$file")
    case $name in
      *.[gG][eE][dD])
        install_file 644 "$file" "$cgi/data/$name"
        # The old indexes describe the old file: remove them under any letter case.
        base=${name%.*}
        for idx in "$cgi/data/$base".[iI][dD][xX] "$cgi/data/$base".[nN][dD][xX]; do
          [ -e "$idx" ] && rm -f -- "$idx"
        done
        ;;
      *.[gG][dD][zZ]) install_gedzip "$file" ;;
      *.*) if is_template "${name#*.}"; then install_file 644 "$file" "$cgi/data/$name"; fi ;;
    esac
  done
fi

if [ -n "$templates" ]; then
  for file in "$templates"/*; do
    name=$(basename "$file")
    if [ -f "$file" ] && is_template "$name"; then install_file 644 "$file" "$cgi/$name"; fi
  done
fi

install_file 644 "$top/tools/site/tolvar.css" "$site/htdocs/tolvar.css"
if [ ! -e "$cgi/head" ]; then install_file 644 "$top/tools/site/head" "$cgi/head"; fi

if [ -n "$images" ]; then
  for file in "$images"/*; do
    if [ -f "$file" ]; then install_file 644 "$file" "$site/images/$(basename "$file")"; fi
  done
fi

if [ "$static" = 1 ]; then
  # Vesmark reads NAME.GED, the templates head, header, footer and data/NAME.head (.header,
  # .footer) from its working directory and keeps the previous page there as NAME.html.BAK: give
  # it a directory of its own outside what the server shows, linked to the site's databases and templates.
  work=$site/static-work
  mkdir -p "$work"
  ln -sfn "$cgi/data" "$work/data"
  for file in "$cgi"/head "$cgi"/header "$cgi"/footer "$cgi"/data/*.[gG][eE][dD]; do
    if [ -f "$file" ]; then ln -sf "$file" "$work/$(basename "$file")"; fi
  done
  for ged in "$cgi"/data/*.[gG][eE][dD]; do
    [ -f "$ged" ] || continue
    name=$(basename "$ged")
    name=${name%.*}
    (cd "$work" && "$vesmark" "$name" >/dev/null) || {
      echo "$0: Vesmark failed on $name" >&2
      exit 1
    }
    install_file 644 "$work/$name.html" "$site/htdocs/$name.html"
  done
fi
echo "Site laid out in $site"
