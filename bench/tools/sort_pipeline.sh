#!/bin/sh
# The reference for the sorter: what a user could do with standard tools. Each level-0 record is
# flattened to one line behind a sort key (the header first, then the individuals by surname and
# whole name in upper case, then all other records in their order), GNU sort orders the lines
# stably, and the records are unflattened again with CR LF line ends.
# Usage: sort_pipeline.sh file.ged (rewritten in place)
set -eu
file=$1
LC_ALL=C awk '
  function flush() {
    if (record == "") return
    if (record ~ /^0 HEAD/ && !seen) { group = 0 } else if (head0 ~ /INDI/) { group = 1 } else { group = 2 }
    seen = 1
    if (group != 1) { surname = ""; fullname = "" }
    printf "%d\t%s\t%s\t%s\n", group, toupper(surname), toupper(fullname), record
    record = ""; surname = ""; fullname = ""; named = 0
  }
  { sub(/\r$/, "") }
  /^[ ]*0[ ]/ { flush(); head0 = $0 }
  {
    line = $0; sub(/^[ ]*/, "", line)
    level = line; sub(/[ ].*/, "", level)
    text = line; sub(/^[0-9]+[ ]*/, "", text)
    if (level == "1" && !named && index(text, "NAME")) {
      named = 1
      fullname = substr(text, index(text, "NAME") + 4); sub(/^ +/, "", fullname); sub(/ +$/, "", fullname)
      if (split(fullname, part, "/") > 1) surname = part[2]
    }
    record = record (record == "" ? "" : "\001") level " " text
  }
  END { flush() }
' "$file" |
  LC_ALL=C sort -s -t "$(printf '\t')" -k1,1 -k2,2 -k3,3 |
  cut -f4- | tr '\001' '\n' | sed 's/$/\r/' > "$file.sorted"
mv "$file.sorted" "$file"
