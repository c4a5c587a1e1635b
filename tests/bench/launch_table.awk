# The start under Wine, from the launch timer's lines ("NAME MEDIAN MIN MAX
# T1 T2 ...", in milliseconds): each program's times, then kestova.exe's
# ratio to its floor in each case, the median over the rounds of the ratio
# of the two launches of the same round, since the machine's load drifts
# over seconds and a pair launched a moment apart shares it. Fails when a
# checked ratio is over `limit`. Run by scripts/bench.sh with the variables
# full and dense (the rows of the full and the dense file) and limit.
function count(n) {
  return n >= 1000 ? int(n / 1000) "," sprintf("%03d", n % 1000) : n
}
function median_of(v, k,   i, j, x) {
  for (i = 2; i <= k; i++) {
    x = v[i]
    for (j = i - 1; j >= 1 && v[j] > x; j--)
      v[j + 1] = v[j]
    v[j + 1] = x
  }
  return k % 2 ? v[(k + 1) / 2] : (v[k / 2] + v[k / 2 + 1]) / 2
}
function compare(what, p, against, f, checked,   i, r, ratios) {
  for (i = 1; i <= rounds; i++)
    ratios[i] = time[p, i] / time[f, i]
  r = median_of(ratios, rounds)
  printf "%-16s %-26s %6.3f%s\n", what, against, r,
         checked ? (r > limit ? "  OVER " limit : "") : "  (the list's own cost; not checked)"
  if (checked && r > limit) over = over "\n  " what " " against
}
{
  median[$1] = $2; low[$1] = $3; high[$1] = $4; order[++n] = $1
  rounds = NF - 4
  for (i = 5; i <= NF; i++)
    time[$1, i - 4] = $i
}
END {
  name["floor"] = "floor, no rows"
  name["floor_full"] = "floor, " count(full) " rows"
  name["floor_dense"] = "floor, " count(dense) " rows"
  name["empty"] = "kestova.exe, empty"
  name["full"] = "kestova.exe, " count(full) " records"
  name["dense"] = "kestova.exe, " count(dense) " records"
  printf "%-28s %9s %9s %9s\n", "program", "median ms", "min ms", "max ms"
  for (i = 1; i <= n; i++) {
    p = order[i]
    printf "%-28s %9.1f %9.1f %9.1f\n", name[p], median[p], low[p], high[p]
  }
  printf "\nkestova.exe against its floor (median of the rounds' ratios, at most %s):\n", limit
  compare("empty database", "empty", "vs the floor, no rows", "floor", 1)
  compare(count(full) " records", "full", "vs the floor, " count(full) " rows", "floor_full", 1)
  compare(count(dense) " records", "dense", "vs the floor, " count(dense) " rows", "floor_dense", 1)
  compare(count(dense) " records", "dense", "vs the floor, no rows", "floor", 0)
  list = median["floor_dense"] - median["floor"]
  printf "\nthe list takes %.1f ms for %s rows (%.1f us a row)\n", list, count(dense),
         list * 1000 / dense
  if (over != "") {
    printf "bench.sh: kestova.exe starts more than %s times as slowly as its floor:%s\n",
           limit, over > "/dev/stderr"
    exit 1
  }
}
