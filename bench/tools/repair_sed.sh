#!/bin/sh
# The reference for the repair tool: a sed script making the same repairs with CR LF line ends.
# The header's "1 CHAR" line (up to the next level-0 line) gets the value of the file CHAR in the
# working directory, NAME lines lose the blank behind their first "/", and FAMC, FAMS, HUSB,
# WIFE and CHIL values without "@" signs get them.
# Usage: repair_sed.sh file.ged (rewritten in place)
set -eu
file=$1
charset=$(head -n 1 CHAR)
LC_ALL=C sed -e 's/\r$//' \
  -e "2,/^0/{s/^1 CHAR.*/1 CHAR $charset/;b crlf;}" \
  -e '/^[ 0-9]*NAME/I s|/ |/|' \
  -e 's/^\([ 0-9]*\(FAMC\|FAMS\|HUSB\|WIFE\|CHIL\) *\)\([^@ ].*\)\{0,1\}$/\1@\3@/I' \
  -e ':crlf' -e 's/$/\r/' "$file" > "$file.repaired"
mv "$file.repaired" "$file"
