# Prints the identifier of a well-connected person of a GEDCOM file: not private, with both
# parents, a line of ancestors up to a great-grandparent (a chart of four generations), and two
# or more families, each with children. Of all such people, the one in the middle of the file.
function ident(text) { sub(/^@/, "", text); sub(/@.*/, "", text); return text }
$1 == "0" { id = ident($2); kind = $3; if (kind == "INDI") order[++people] = id; next }
kind == "INDI" && $1 == "1" && $2 == "FAMC" && !(id in famc) { famc[id] = ident($3) }
kind == "INDI" && $1 == "1" && $2 == "FAMS" { fams[id] = fams[id] " " ident($3) }
kind == "INDI" && $1 == "1" && $2 == "RESN" { private[id] = 1 }
kind == "FAM" && $1 == "1" && $2 == "HUSB" { husb[id] = ident($3) }
kind == "FAM" && $1 == "1" && $2 == "WIFE" { wife[id] = ident($3) }
kind == "FAM" && $1 == "1" && $2 == "CHIL" { children[id]++ }
# True when a line of ancestors of person p reaches `depth` generations up.
function reaches(p, depth,   f) {
  if (depth == 0) return 1
  if (!(p in famc)) return 0
  f = famc[p]
  return (f in husb && reaches(husb[f], depth - 1)) || (f in wife && reaches(wife[f], depth - 1))
}
END {
  found = 0
  for (i = 1; i <= people; i++) {
    p = order[i]
    if (p in private) continue
    n = split(fams[p], families, " ")
    if (n < 2) continue
    ok = 1
    for (k = 1; k <= n; k++) if (!(families[k] in children)) ok = 0
    if (ok && (p in famc) && (famc[p] in husb) && (famc[p] in wife) && reaches(p, 3)) {
      candidate[++found] = p
    }
  }
  if (found > 0) print candidate[int((found + 1) / 2)]
}
