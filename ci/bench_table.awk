# Turns Google Benchmark JSON output into the markdown tables of the benchmark
# report:
#   awk -f ci/bench_table.awk compare.json [family suite .json ...]
#
# The comparison program (bench/compare) names its benchmarks
# "<job>/<impl>/<subject>" and lists the table's rows in its context as
# "row.NNN": "group|title|ours job/impl|peer job|goal|reference job/impl|what
# the reference is".
# Every other file is a family suite whose ns-per-pixel counter is listed as it
# stands ("ns_per_px" in ns; "time_per_pixel" or "per_px" in seconds).
#
# Plain POSIX awk (mawk works): no gawk extensions.

function text(line,    v) {        # the string value of a "key": "value" line
  v = line
  sub(/^[^:]*: *"/, "", v)
  sub(/",? *$/, "", v)
  return v
}
function number(line,    v) {      # the number of a "key": number line
  v = line
  sub(/^[^:]*: */, "", v)
  sub(/,? *$/, "", v)
  return v + 0
}
function show(v) {
  if (v == "") return "–"
  if (v < 0.1) return sprintf("%.3f", v)
  if (v < 10) return sprintf("%.2f", v)
  if (v < 100) return sprintf("%.1f", v)
  return sprintf("%.0f", v)
}
function ratio(v) { return v < 10 ? sprintf("%.2f ×", v) : sprintf("%.1f ×", v) }
function basename(path) { sub(/.*\//, "", path); return path }

FNR == 1 { program = ""; compare = 0 }

/^ *"executable":/ {
  program = basename(text($0))
  compare = program == "compare_bench"
  if (!compare) programs[++nprograms] = program
  next
}
compare && /^ *"row\.[0-9]+":/ {
  key = $0
  sub(/^ *"row\./, "", key)
  sub(/".*/, "", key)
  rows[key + 0] = text($0)
  if (key + 1 > nrows) nrows = key + 1
  next
}
compare && /^ *"peer\.[a-z]+":/ {
  key = $0
  sub(/^ *"peer\./, "", key)
  sub(/".*/, "", key)
  peerinfo[key] = text($0)
  next
}
compare && /^ *"(date|num_cpus|mhz_per_cpu)":/ {
  key = $0
  sub(/^ *"/, "", key)
  sub(/".*/, "", key)
  machine[key] = key == "date" ? text($0) : number($0)
  next
}
/^ *"name":/ {
  name = text($0)
  # Aggregates of repeated runs are left out: the fastest repetition is kept.
  if (name ~ /_(mean|median|stddev|cv)$/) { name = ""; next }
  # Strip the run options Google Benchmark appends to a name.
  sub(/\/(process_time|real_time|manual_time)$/, "", name)
  sub(/\/min_warmup_time:[0-9.]+$/, "", name)
  sub(/\/min_time:[0-9.]+$/, "", name)
  sub(/\/repeats:[0-9]+$/, "", name)
  if (compare) {
    subject = name
    sub(/.*\//, "", subject)
    if (!(subject in seen)) { seen[subject] = 1; subjects[++nsubjects] = subject }
  } else if (!((program, name) in known)) {
    known[program, name] = 1
    entries[program, ++count[program]] = name
  }
  next
}
function keep(v) {
  if (name == "") return
  if (!((program, name) in value) || v < value[program, name]) value[program, name] = v
}
/^ *"ns_per_px":/ { keep(number($0)); next }
/^ *"(time_per_pixel|per_px|time_per_iteration)":/ { keep(number($0) * 1e9); next }
/^ *"real_time":/ {
  if (name != "" && (!((program, name) in runtime) || number($0) < runtime[program, name]))
    runtime[program, name] = number($0)
  next
}
/^ *"time_unit":/ { unit[program, name] = text($0); next }
/^ *"label":/ { label[program, name] = text($0); next }
/^ *"error_message":/ { failed[program, name] = text($0); next }

# The value of one of the comparison's cases on a subject, or "".
function measured(key, subject,    k) {
  k = key "/" subject
  if (("compare_bench", k) in failed) return ""
  return (("compare_bench", k) in value) ? value["compare_bench", k] : ""
}

# Fills best[] and cells[] for row i on a subject: ours, each peer, the ratio
# and whether the goal is met.
function evaluate(i, subject,    f, p, v) {
  split(rows[i], f, "|")
  cells["group"] = f[1]; cells["title"] = f[2]
  cells["ours"] = measured(f[3], subject)
  cells["best"] = ""
  for (p = 1; p <= npeers; p++) {
    v = f[4] == "" ? "" : measured(f[4] "/" peers[p], subject)
    cells[peers[p]] = v
    if (v != "" && (cells["best"] == "" || v < cells["best"])) cells["best"] = v
  }
  cells["goal"] = f[5] + 0
  cells["reference"] = f[6]
  cells["against"] = f[7]
  cells["base"] = f[6] != "" ? measured(f[6], subject) : cells["best"]
  cells["ratio"] = ""
  if (cells["ours"] != "" && cells["base"] != "" && cells["base"] > 0)
    cells["ratio"] = cells["ours"] / cells["base"]
}

END {
  npeers = split("opencv vips magick", peers, " ")
  split("OpenCV libvips ImageMagick", peername, " ")
  if (nrows > 0) {
    printf "## The comparison on the generated %s picture\n\n", "4096 × 4096"
    print "Nanoseconds per pixel, one thread each, lower is better. The ratio is ours / best peer,"
    print "or ours / the library's own operation where the goal names one."
    if ("date" in machine)
      printf "Run of %s on %d CPUs at %d MHz.\n", machine["date"], machine["num_cpus"], machine["mhz_per_cpu"]
    for (p = 1; p <= npeers; p++)
      if (peers[p] in peerinfo) printf "%s: %s.\n", peername[p], peerinfo[peers[p]]
    print ""
    group = ""
    for (i = 0; i < nrows; i++) {
      evaluate(i, "generated")
      if (cells["group"] != group) {
        group = cells["group"]
        printf "\n### %s\n\n", group
        print "| operation | ours | OpenCV | libvips | ImageMagick | ratio | goal | |"
        print "|---|---:|---:|---:|---:|---:|---|---|"
      }
      goal = "–"; verdict = ""
      if (cells["goal"] > 0) {
        goal = cells["reference"] == "" ? sprintf("≤ %g × best peer", cells["goal"]) \
                                        : sprintf("≤ %g × %s", cells["goal"], cells["against"])
        if (cells["ratio"] == "") verdict = cells["ours"] == "" ? "not measured" : "no peer measured"
        else verdict = cells["ratio"] <= cells["goal"] ? "met" : "**not met**"
      }
      printf "| %s | %s | %s | %s | %s | %s | %s | %s |\n", cells["title"], show(cells["ours"]),
             show(cells["opencv"]), show(cells["vips"]), show(cells["magick"]),
             cells["ratio"] == "" ? "–" : ratio(cells["ratio"]), goal, verdict
    }

    # The generated picture first, then the photographs in name order.
    for (s = 1; s <= nsubjects; s++)
      if (subjects[s] == "generated") { for (t = s; t > 1; t--) subjects[t] = subjects[t - 1]; subjects[1] = "generated" }
    if (nsubjects > 1) {
      print "\n## The same jobs on the sample photographs\n"
      print "Ours in ns per pixel, with the ratio to the best peer (or to the named own operation) in brackets."
      print ""
      header = "| operation |"; rule = "|---|"
      for (s = 1; s <= nsubjects; s++) { header = header " " subjects[s] " |"; rule = rule "---:|" }
      print header; print rule
      for (i = 0; i < nrows; i++) {
        line = ""
        for (s = 1; s <= nsubjects; s++) {
          evaluate(i, subjects[s])
          cell = show(cells["ours"])
          if (cells["ratio"] != "") cell = cell " (" ratio(cells["ratio"]) ")"
          line = line " " cell " |"
        }
        printf "| %s |%s\n", cells["title"], line
      }
    }

    print "\n## What each peer runs\n"
    for (i = 0; i < nrows; i++) {
      split(rows[i], f, "|")
      if (f[4] == "" || (f[4] in listed)) continue
      listed[f[4]] = 1
      note = ""
      for (p = 1; p <= npeers; p++) {
        k = f[4] "/" peers[p] "/generated"
        if (("compare_bench", k) in label) note = note "; " peername[p] ": " label["compare_bench", k]
      }
      if (note != "") printf "- %s — %s\n", f[2], substr(note, 3)
    }
  }

  for (n = 1; n <= nprograms; n++) {
    program = programs[n]
    if (count[program] == 0) continue
    if (!suites++) {
      print "\n## The family suites\n"
      print "Each family's own benchmark program, with its own settings and clock."
    }
    printf "\n### %s\n\n| benchmark | ns per pixel (or per loop iteration) | time per call |\n|---|---:|---:|\n", program
    for (e = 1; e <= count[program]; e++) {
      name = entries[program, e]
      if ((program, name) in failed) { printf "| %s | failed: %s | |\n", name, failed[program, name]; continue }
      printf "| %s | %s | %s %s |\n", name, ((program, name) in value) ? show(value[program, name]) : "–",
             show(runtime[program, name]), unit[program, name]
    }
  }
}
