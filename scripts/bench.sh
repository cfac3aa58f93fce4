#!/usr/bin/env bash
# Builds the benchmarks in Release (in build-bench/) and prints one table:
# for each function and case, the literal path, the fast path on one thread and
# the threaded fast path, in milliseconds of wall time, with the ratios
# literal/fast and fast/threaded. Benchmarks are named
# <function>/<case>/literal|fast|fast_threads:<n>.
#
#   bash scripts/bench.sh            full size, every benchmark
#   bash scripts/bench.sh --smoke    small images, minimal time: only checks that
#                                    every benchmark still runs (CI); lists them
#                                    without times or ratios
# Further arguments go to planestat_bench (e.g. --benchmark_filter=anchorfield).
set -euo pipefail
cd "$(dirname "$0")/.."

smoke=false
args=()
for arg in "$@"; do
  if [[ "$arg" == "--smoke" ]]; then
    smoke=true
  else
    args+=("$arg")
  fi
done

dir=build-bench
echo "== building $dir (Release)"
cmake --preset bench -B "$dir" >/dev/null
cmake --build "$dir" -j 2 --target planestat_bench >/dev/null
if [[ ! -x "$dir/planestat_bench" ]]; then
  echo "bench.sh: planestat_bench was not built (is libbenchmark-dev installed?)" >&2
  exit 1
fi

json="$dir/bench.json"
if $smoke; then
  export PLANESTAT_BENCH_SMOKE=1
  args+=(--benchmark_min_time=0.001)
fi
echo "== running planestat_bench"
"$dir/planestat_bench" --benchmark_format=json --benchmark_out="$json" \
  --benchmark_out_format=json "${args[@]}" >/dev/null

python3 - "$json" "$smoke" <<'PY'
import json
import re
import sys

with open(sys.argv[1]) as f:
    runs = json.load(f)["benchmarks"]
smoke = sys.argv[2] == "true"

scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
rows = {}  # (function, case) -> {"literal": ms, "fast": ms, "threads": (n, ms)}
order = []
for run in runs:
    if run.get("run_type", "iteration") != "iteration":
        continue
    name = re.sub(r"/(real_time|min_time:[^/]*|process_time)$", "", run["name"])
    name = re.sub(r"/(real_time|min_time:[^/]*|process_time)$", "", name)
    parts = name.split("/")
    if len(parts) != 3:
        continue
    function, case, path = parts
    ms = run["real_time"] * scale[run.get("time_unit", "ns")]
    key = (function, case)
    if key not in rows:
        rows[key] = {}
        order.append(key)
    if path.startswith("fast_threads:"):
        rows[key]["threads"] = (path.split(":", 1)[1], ms)
    else:
        rows[key][path] = ms

if smoke:
    # Tiny images and minimal times: the timings say nothing about speed, so
    # only what ran is listed.
    for key in order:
        paths = sorted(p if p != "threads" else f"fast_threads:{rows[key][p][0]}" for p in rows[key])
        print(f"{key[0]:<12} {key[1]:<15} ran: {', '.join(paths)}")
    print(f"smoke run: speed not judged ({len(runs)} benchmarks ran)")
    sys.exit(0)

def cell(value, fmt):
    return fmt.format(value) if value is not None else "-"

header = ("function", "case", "literal ms", "fast ms", "threaded ms", "literal/fast",
          "fast/threaded")
table = [header]
for key in order:
    r = rows[key]
    literal, fast = r.get("literal"), r.get("fast")
    threads, threaded = r.get("threads", (None, None))
    table.append((
        key[0], key[1],
        cell(literal, "{:.2f}"), cell(fast, "{:.2f}"),
        cell(threaded, "{:.2f}") + (f" ({threads})" if threads else ""),
        cell(literal / fast if literal and fast else None, "{:.2f}x"),
        cell(fast / threaded if fast and threaded else None, "{:.2f}x"),
    ))
widths = [max(len(row[i]) for row in table) for i in range(len(header))]
for n, row in enumerate(table):
    print("  ".join(v.ljust(w) if i < 2 else v.rjust(w) for i, (v, w) in enumerate(zip(row, widths))))
    if n == 0:
        print("  ".join("-" * w for w in widths))
PY
