# Turns Google Benchmark JSON output into the markdown tables of the benchmark
# report:
#   awk -f ci/bench_table.awk compare.json [pillow.json] [family suite .json ...]
#
# The comparison (bench/compare: compare_bench, and pillow_dither.py in the same
# shape) names each measurement
#   <ours job>/<ours impl>/vs/<peer job>/<peer impl>/<subject>   a pair
#   <ours job>/<ours impl>/alone/<subject>                       ours alone
#   sweep.NNN/<job>/<impl>                                       one call at several sizes
# with the alternated medians as counters: "ours_ns_px", "peer_ns_px", "ratio"
# (the median of the per-round ratios) and "rounds"; a sweep has "ns_px.<side>".
# compare_bench's context lists the table's rows as "row.NNN": "group|title|ours
# job/impl|peer job|goal|reference job/impl|what the reference is|goal tag", the
# goals as "goal.<tag>", the sweeps as "sweep.NNN": "title|job/impl|sides|goal|tag".
# Every other file is a family suite whose ns-per-pixel counter is listed as it
# stands ("ns_per_px" in ns; "time_per_pixel" or "per_px" in seconds).
#
# Plain POSIX awk (mawk works): no gawk extensions.

function text(line,    v) {        # the string value of a "key": "value" line
  v = line
  sub(/^[^:]*: *"/, "", v)
  sub(/",? *$/, "", v)
  gsub(/\\"/, "\"", v)
  return v
}
function number(line,    v) {      # the number of a "key": number line
  v = line
  sub(/^[^:]*: */, "", v)
  sub(/,? *$/, "", v)
  return v + 0
}
function keyof(line,    k) {       # the key of a "key": value line
  k = line
  sub(/^ *"/, "", k)
  sub(/".*/, "", k)
  return k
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
function thr_n(    k, n, parts) {       # the thread count of the threads measurements
  for (k in t_value) { split(k, parts, SUBSEP); if (parts[3] == "threads") return t_value[k] }
  return 0
}

FNR == 1 { program = ""; compare = 0; name = "" }

/^ *"executable":/ {
  program = basename(text($0))
  compare = program == "compare_bench" || program == "pillow_dither.py"
  if (!compare) programs[++nprograms] = program
  next
}
compare && /^ *"row\.[0-9]+":/ {
  key = substr(keyof($0), 5) + 0
  rows[key] = text($0)
  if (key + 1 > nrows) nrows = key + 1
  next
}
compare && /^ *"sweep\.[0-9]+":/ {
  key = substr(keyof($0), 7) + 0
  sweeps[key] = text($0)
  if (key + 1 > nsweeps) nsweeps = key + 1
  next
}
compare && /^ *"goal\.[a-z]+":/ { goaltext[substr(keyof($0), 6)] = text($0); next }
compare && /^ *"peer\.[a-z]+":/ { peerinfo[substr(keyof($0), 6)] = text($0); next }
compare && /^ *"plan":/ { plan = text($0); next }
compare && /^ *"(date|num_cpus|mhz_per_cpu)":/ {
  key = keyof($0)
  if (!(key in machine)) machine[key] = key == "date" ? text($0) : number($0)
  next
}

# A comparison measurement: its kind and key.
function parse_compare(n,    f, k, job) {
  kind = ""; mkey = ""
  k = split(n, f, "/")
  if (f[1] ~ /^sweep\./) { kind = "sweep"; mkey = substr(f[1], 7) + 0; return }
  if ((f[1] == "threads" || f[1] == "threads.own") && k == 4) {
    # One line per job and picture: shared by every thread, or one per thread.
    kind = "threads"; job = f[2] "/" f[3] (f[1] == "threads.own" ? ", own picture" : ", shared picture")
    mkey = job SUBSEP f[4]
    if (!(job in t_seen)) { t_seen[job] = 1; t_jobs[++nt_jobs] = job }
    if (!((f[4] + 0) in t_sideseen)) { t_sideseen[f[4] + 0] = 1; t_sides[++nt_sides] = f[4] + 0 }
    return
  }
  if (k == 6 && f[3] == "vs") {
    kind = "pair"; mkey = f[1] "/" f[2] SUBSEP f[4] "/" f[5] SUBSEP f[6]
    if (!(f[6] in seen)) { seen[f[6]] = 1; subjects[++nsubjects] = f[6] }
  } else if (k == 4 && f[3] == "alone") {
    kind = "pair"; mkey = f[1] "/" f[2] SUBSEP "" SUBSEP f[4]
    if (!(f[4] in seen)) { seen[f[4]] = 1; subjects[++nsubjects] = f[4] }
  }
}

/^ *"name":/ {
  name = text($0)
  # Aggregates of repeated runs are left out: the fastest repetition is kept.
  if (name ~ /_(mean|median|stddev|cv)$/) { name = ""; next }
  # Strip the run options Google Benchmark appends to a name.
  sub(/\/(process_time|real_time|manual_time)$/, "", name)
  sub(/\/iterations:[0-9]+$/, "", name)
  sub(/\/min_warmup_time:[0-9.]+$/, "", name)
  sub(/\/min_time:[0-9.]+$/, "", name)
  sub(/\/repeats:[0-9]+$/, "", name)
  if (compare) {
    parse_compare(name)
    if (kind == "") name = ""
  } else if (!((program, name) in known)) {
    known[program, name] = 1
    entries[program, ++count[program]] = name
  }
  next
}
compare && name != "" && kind == "pair" && /^ *"(ours_ns_px|peer_ns_px|ratio|rounds)":/ {
  field = keyof($0)
  if (field == "ours_ns_px") p_ours[mkey] = number($0)
  else if (field == "peer_ns_px") p_peer[mkey] = number($0)
  else if (field == "ratio") p_ratio[mkey] = number($0)
  else p_rounds[mkey] = number($0)
  next
}
compare && name != "" && kind == "sweep" && /^ *"ns_px\.[0-9]+":/ {
  w_ns[mkey, substr(keyof($0), 7) + 0] = number($0)
  next
}
compare && name != "" && kind == "sweep" && /^ *"rounds":/ { w_rounds[mkey] = number($0); next }
compare && name != "" && kind == "threads" && /^ *"(scaling|cpu_scaling|ns_per_call|threads|core_share_one|core_share_all)":/ {
  t_value[mkey, keyof($0)] = number($0)
  next
}
compare && name != "" && /^ *"label":/ { p_label[mkey] = text($0); next }
compare && name != "" && /^ *"error_message":/ { p_failed[mkey] = text($0); next }

function keep(v) {
  if (name == "" || compare) return
  if (!((program, name) in value) || v < value[program, name]) value[program, name] = v
}
/^ *"ns_per_px":/ { keep(number($0)); next }
/^ *"(time_per_pixel|per_px|time_per_iteration)":/ { keep(number($0) * 1e9); next }
!compare && /^ *"real_time":/ {
  if (name != "" && (!((program, name) in runtime) || number($0) < runtime[program, name]))
    runtime[program, name] = number($0)
  next
}
!compare && /^ *"time_unit":/ { unit[program, name] = text($0); next }
!compare && /^ *"label":/ { label[program, name] = text($0); next }
!compare && /^ *"error_message":/ { failed[program, name] = text($0); next }

# Fills cells[] for row i on a subject: ours, each peer's time and ratio, the
# deciding ratio (ours against the fastest peer, or against the reference) and
# the verdict.
function evaluate(i, subject,    f, p, k, r) {
  split(rows[i], f, "|")
  cells["group"] = f[1]; cells["title"] = f[2]; cells["goal"] = f[5] + 0
  cells["reference"] = f[6]; cells["against"] = f[7]; cells["tag"] = f[8]
  cells["ours"] = ""; cells["ratio"] = ""; cells["rounds"] = ""
  for (p = 1; p <= npeers; p++) { cells[peers[p]] = ""; cells[peers[p], "ratio"] = "" }
  if (f[6] != "") {
    k = f[3] SUBSEP f[6] SUBSEP subject
    if (k in p_ratio) {
      cells["ours"] = p_ours[k]; cells["ratio"] = p_ratio[k]; cells["base"] = p_peer[k]
      cells["rounds"] = p_rounds[k]
    }
  } else {
    for (p = 1; p <= npeers; p++) {
      k = f[3] SUBSEP f[4] "/" peers[p] SUBSEP subject
      if (f[4] == "" || !(k in p_ratio)) continue
      cells[peers[p]] = p_peer[k]; cells[peers[p], "ratio"] = p_ratio[k]
      # The fastest peer decides; OpenCV's new-output measurement stands beside it.
      if (peers[p] == "opencv.fresh") continue
      if (cells["tag"] == "pillow" && peers[p] != "pillow") continue
      r = p_ratio[k]
      if (cells["ratio"] == "" || r > cells["ratio"]) {
        cells["ratio"] = r; cells["ours"] = p_ours[k]; cells["rounds"] = p_rounds[k]
      }
    }
    k = f[3] SUBSEP "" SUBSEP subject
    if (cells["ours"] == "" && (k in p_ours)) { cells["ours"] = p_ours[k]; cells["rounds"] = p_rounds[k] }
    if (cells["ours"] == "") {    # only the new-output measurement, or a failed peer
      for (p = 1; p <= npeers; p++) {
        k = f[3] SUBSEP f[4] "/" peers[p] SUBSEP subject
        if (k in p_ours) { cells["ours"] = p_ours[k]; break }
      }
    }
  }
  cells["verdict"] = ""
  if (cells["goal"] > 0) {
    if (cells["ratio"] == "") cells["verdict"] = cells["ours"] == "" ? "not measured" : "no peer measured"
    else cells["verdict"] = cells["ratio"] <= cells["goal"] ? "met" : "**not met**"
  }
}
function peercell(p) {
  if (cells[p] == "") return "–"
  return show(cells[p]) " (" ratio(cells[p, "ratio"]) ")"
}
function goalcell() {
  if (cells["goal"] <= 0) return "–"
  if (cells["reference"] != "") return sprintf("≤ %g × %s", cells["goal"], cells["against"])
  if (cells["tag"] == "pillow") return sprintf("≤ %g × Pillow", cells["goal"])
  return sprintf("≤ %g × best peer", cells["goal"])
}
# Fills sweep[] for sweep i: the sides, each ns per pixel, largest over smallest.
function sweepcells(i,    f, n, s, v) {
  split(sweeps[i], f, "|")
  sweep["title"] = f[1]; sweep["goal"] = f[4] + 0; sweep["tag"] = f[5]; sweep["sides"] = f[3]
  n = split(f[3], sweep_side, " ")
  sweep["n"] = n; sweep["low"] = ""; sweep["high"] = ""
  for (s = 1; s <= n; s++) {
    v = ((i, sweep_side[s] + 0) in w_ns) ? w_ns[i, sweep_side[s] + 0] : ""
    sweep[s] = v
    if (v == "") continue
    if (sweep["low"] == "" || v < sweep["low"]) sweep["low"] = v
    if (sweep["high"] == "" || v > sweep["high"]) sweep["high"] = v
  }
  sweep["spread"] = sweep["low"] != "" && sweep["low"] > 0 ? sweep["high"] / sweep["low"] : ""
  sweep["verdict"] = ""
  if (sweep["goal"] > 0)
    sweep["verdict"] = sweep["spread"] == "" ? "not measured" : sweep["spread"] <= sweep["goal"] ? "met" : "**not met**"
}

# Fills thr[] for a job at a side: the scaling, one thread's ns per call and the
# verdict: at 1 x 1 the call's cost against 100 ns plus the kernel's (its ns
# per pixel at the largest side), elsewhere the scaling against 2.7.
function threadcells(job, side,    big, kernel) {
  thr["scaling"] = ((job SUBSEP side, "scaling") in t_value) ? t_value[job SUBSEP side, "scaling"] : ""
  thr["call"] = ((job SUBSEP side, "ns_per_call") in t_value) ? t_value[job SUBSEP side, "ns_per_call"] : ""
  thr["threads"] = ((job SUBSEP side, "threads") in t_value) ? t_value[job SUBSEP side, "threads"] : ""
  thr["cpu"] = ((job SUBSEP side, "cpu_scaling") in t_value) ? ratio(t_value[job SUBSEP side, "cpu_scaling"]) : "–"
  thr["cores"] = ((job SUBSEP side, "core_share_all") in t_value) ? \
                 sprintf("%.2f / %.2f", t_value[job SUBSEP side, "core_share_one"], t_value[job SUBSEP side, "core_share_all"]) : "–"
  thr["verdict"] = "not measured"; thr["goal"] = ""
  if (thr["call"] == "") return
  if (side == 1) {
    big = t_sides[nt_sides]
    kernel = ((job SUBSEP big, "ns_per_call") in t_value) ? t_value[job SUBSEP big, "ns_per_call"] / (big * big) : 0
    thr["limit"] = 100 + kernel
    thr["goal"] = sprintf("call ≤ %.0f ns", thr["limit"])
    thr["verdict"] = thr["call"] <= thr["limit"] ? "met" : "**not met**"
  } else {
    thr["goal"] = "≥ 2.7 ×"
    thr["verdict"] = thr["scaling"] >= 2.7 ? "met" : "**not met**"
  }
}

END {
  npeers = split("opencv opencv.fresh vips magick pillow", peers, " ")
  split("OpenCV|OpenCV, new output per call|libvips|ImageMagick|Pillow", peername, "|")
  if (nrows > 0) {
    # The generated picture first, then the photographs in name order.
    for (s = 1; s <= nsubjects; s++)
      if (subjects[s] == "generated") { for (t = s; t > 1; t--) subjects[t] = subjects[t - 1]; subjects[1] = "generated" }

    print "## The goals\n"
    print "Each goal's lines on the generated 4096 × 4096 picture (the sizes sweep for the flat goal)."
    print ""
    ngoals = split("family floor pillow flat threads own", goalorder, " ")
    for (g = 1; g <= ngoals; g++) {
      tag = goalorder[g]
      if (!(tag in goaltext)) continue
      total = 0; met = 0; missed = ""; unmeasured = 0
      if (tag == "threads") {
        for (j = 1; j <= nt_jobs; j++)
          for (t = 1; t <= nt_sides; t++) {
            threadcells(t_jobs[j], t_sides[t])
            if (thr["verdict"] == "not measured") { unmeasured++; continue }
            total++
            if (thr["verdict"] == "met") met++
            else missed = missed "; " t_jobs[j] " at " t_sides[t] "² " \
                          (t_sides[t] == 1 ? show(thr["call"]) " ns per call" : ratio(thr["scaling"]))
          }
      } else if (tag == "flat") {
        for (i = 0; i < nsweeps; i++) {
          sweepcells(i)
          if (sweep["tag"] != tag) continue
          if (sweep["verdict"] == "not measured") { unmeasured++; continue }
          total++
          if (sweep["verdict"] == "met") met++
          else missed = missed "; " sweep["title"] " " (sweep["spread"] == "" ? "not measured" : ratio(sweep["spread"]))
        }
      } else {
        for (i = 0; i < nrows; i++) {
          evaluate(i, "generated")
          if (cells["tag"] != tag) continue
          if (cells["verdict"] == "not measured") { unmeasured++; continue }
          total++
          if (cells["verdict"] == "met") met++
          else missed = missed "; " cells["title"] " " (cells["ratio"] == "" ? cells["verdict"] : ratio(cells["ratio"]))
        }
      }
      if (total == 0) {
        if (unmeasured > 0) printf "- %s: not measured in this run\n", goaltext[tag]
        continue
      }
      verdict = met == total ? "**met**" : "**not met**"
      printf "- %s: %s (%d of %d lines%s)%s\n", goaltext[tag], verdict, met, total,
             (unmeasured > 0 ? sprintf("; %d not measured in this run", unmeasured) : ""),
             missed == "" ? "" : "; not met: " substr(missed, 3)
    }

    printf "\n## The comparison on the generated %s picture\n\n", "4096 × 4096"
    print "Nanoseconds per pixel, one thread each, lower is better: the medians of rounds in which"
    print "our call and the peer's alternate one by one in the same process; in brackets the median"
    print "of the rounds' ratios ours / peer. The ratio column is the fastest peer's (OpenCV's"
    print "new-output measurement stands beside it and does not decide), or ours / the named own"
    print "operation where the goal names one."
    if (plan != "") printf "Each line: %s.\n", plan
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
        print "| operation | ours | OpenCV | OpenCV, new output | libvips | ImageMagick | Pillow | ratio | goal | |"
        print "|---|---:|---:|---:|---:|---:|---:|---:|---|---|"
      }
      printf "| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", cells["title"], show(cells["ours"]),
             peercell("opencv"), peercell("opencv.fresh"), peercell("vips"), peercell("magick"),
             peercell("pillow"), cells["ratio"] == "" ? "–" : ratio(cells["ratio"]), goalcell(),
             cells["verdict"]
    }

    if (nsweeps > 0) {
      print "\n## Sizes\n"
      print "Our call on generated pictures of each size, the sizes alternated call by call; ns per"
      print "pixel (medians), and the largest over the smallest where a goal asks for it. At 1² the"
      print "figure is the time of a whole call."
      sides = ""
      for (i = 0; i < nsweeps; i++) {
        sweepcells(i)
        if (sweep["sides"] != sides) {
          sides = sweep["sides"]
          header = "| operation |"; rule = "|---|"
          for (s = 1; s <= sweep["n"]; s++) { header = header " " sweep_side[s] "² |"; rule = rule "---:|" }
          print ""; print header " largest / smallest | goal | |"; print rule "---:|---|---|"
        }
        line = "| " sweep["title"] " |"
        for (s = 1; s <= sweep["n"]; s++) line = line " " show(sweep[s]) " |"
        printf "%s %s | %s | %s |\n", line, (sweep["spread"] == "" || sweep["goal"] <= 0) ? "–" : ratio(sweep["spread"]),
               (sweep["goal"] > 0 ? sprintf("≤ %g ×", sweep["goal"]) : "–"), sweep["verdict"]
      }
    }

    if (nt_jobs > 0) {
      print "\n## Threads\n"
      printf "Calls per second of %d threads calling at once (on as many cores) over one thread's, by the\n", thr_n()
      print "wall clock, medians of alternated rounds; and one thread's time per call. The threads are"
      print "started once and kept for every round. With a shared picture every thread converts the same"
      print "source block; with its own picture each thread converts a block of its own (the blocks made"
      print "one after another by one thread). On a core: the share of the wall time the threads spent"
      print "running, alone / all at once (below 1 when other programs took the cores or a thread waited);"
      print "by CPU time: the same factor from the threads' CPU time per call, which leaves that out. The"
      print "goal is judged on the wall clock."
      print ""
      print "| operation | picture | one thread, per call | threads / one thread | by CPU time | on a core | goal | |"
      print "|---|---:|---:|---:|---:|---:|---|---|"
      for (j = 1; j <= nt_jobs; j++)
        for (t = 1; t <= nt_sides; t++) {
          threadcells(t_jobs[j], t_sides[t])
          printf "| %s | %d² | %s | %s | %s | %s | %s | %s |\n", t_jobs[j], t_sides[t],
                 thr["call"] == "" ? "–" : (thr["call"] >= 1e6 ? show(thr["call"] / 1e6) " ms" : thr["call"] >= 1e4 ? show(thr["call"] / 1e3) " µs" : show(thr["call"]) " ns"),
                 thr["scaling"] == "" ? "–" : ratio(thr["scaling"]), thr["cpu"], thr["cores"], thr["goal"], thr["verdict"]
        }
    }

    if (nsubjects > 1) {
      print "\n## The same jobs on the sample photographs\n"
      print "Ours in ns per pixel, with the deciding ratio in brackets."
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
        if (peers[p] == "opencv.fresh") continue
        k = f[3] SUBSEP f[4] "/" peers[p] SUBSEP "generated"
        if (k in p_label) note = note "; " peername[p] ": " p_label[k]
        else if ((f[3] SUBSEP f[4] "/opencv.fresh" SUBSEP "generated") in p_label && peers[p] == "opencv")
          note = note "; " peername[p] ": " p_label[f[3] SUBSEP f[4] "/opencv.fresh" SUBSEP "generated"]
      }
      if (note != "") printf "- %s — %s\n", f[2], substr(note, 3)
    }
    failures = ""
    for (k in p_failed) {
      split(k, f, SUBSEP)
      failures = failures "\n- " f[1] " beside " (f[2] == "" ? "nothing" : f[2]) " on " f[3] ": " p_failed[k]
    }
    if (failures != "") print "\n## Measurements that failed\n" failures
  }

  for (n = 1; n <= nprograms; n++) {
    program = programs[n]
    if (count[program] == 0) continue
    if (!suites++) {
      print "\n## The family suites\n"
      print "Each family's own benchmark program, with its own settings and clock (not alternated)."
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
