# The store benchmark's table, from Google Benchmark's CSV of medians: for
# each benchmark the store's time and the baseline's, their ratio (over 1.2
# is marked) and the store's records a second. Fails when a benchmark
# reported an error. Run by scripts/bench.sh as awk -F, -f.
$1 ~ /_median"$/ {
  name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
  side = name; sub(/^.*_/, "", side); sub(/_[^_]*$/, "", name)
  secs[name, side] = $3; units[name, side] = $5; rps[name, side] = $11
  if (!(name in seen)) { seen[name] = 1; order[++n] = name }
}
$9 == "true" { failed = failed " " $1 }
END {
  for (i = 1; i <= n; i++) {
    b = order[i]; s = secs[b, "store"]; p = secs[b, "baseline"]
    ratio = p > 0 ? s / p : 0
    r = rps[b, "store"] == "" ? "-" : sprintf("%.0f", rps[b, "store"])
    mark = (ratio > 1.2) ? "  (over 1.2)" : ""
    printf "%-16s %11.3f %-2s %11.3f %-2s %7.2f  %s%s\n", b, s, units[b, "store"], p,
           units[b, "baseline"], ratio, r, mark
  }
  if (failed != "") { print "benchmarks that failed:" failed > "/dev/stderr"; exit 1 }
}
