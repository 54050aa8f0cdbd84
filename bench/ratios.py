#!/usr/bin/env python3
"""Prints bench_blit's comparison table from one run's JSON output.

  bench_blit --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true \
      --benchmark_out=blit.json --benchmark_out_format=json
  bench/ratios.py blit.json [median|min]

Each row is one work on one image: our median time (or the fastest
repetition's with "min"), SDL's best median of the
ways it has (plain, RLE, stretch-then-blit) and which one that was, and ours
divided by SDL's (below 1: ours is faster). The floor rows give memcpy and
memset of a whole screen.
"""
import json
import sys


def main(path, stat="median"):
    with open(path) as f:
        data = json.load(f)
    scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}
    runs = {}
    order = {}
    for b in data["benchmarks"]:
        if b.get("run_type") == "aggregate":
            continue  # worked out here from the repetitions
        name = b.get("run_name", b["name"])
        order.setdefault(name.rsplit("/", 1)[0], b.get("family_index", len(order)))
        runs.setdefault(name, []).append(b["cpu_time"] * scale[b["time_unit"]])
    pick = (lambda v: v[0]) if stat == "min" else (lambda v: v[len(v) // 2])
    times = {k: pick(sorted(v)) for k, v in runs.items()}

    cases = {}
    for name, t in times.items():
        parts = name.rsplit("/", 1)
        if len(parts) == 2:
            cases.setdefault(parts[0], {})[parts[1]] = t
    print(f"{stat} of {max(len(v) for v in runs.values())} repetitions")
    print("| work / image | ours µs | SDL best µs | SDL path | ours / SDL |")
    print("|---|---|---|---|---|")
    for case, who in sorted(cases.items(), key=lambda c: order[c[0]]):
        if case == "floor" or "ours" not in who:
            continue
        sdl = {k: v for k, v in who.items() if k.startswith("sdl")}
        if not sdl:
            print(f"| {case} | {who['ours']:.1f} | | | |")
            continue
        best = min(sdl, key=sdl.get)
        print(f"| {case} | {who['ours']:.2f} | {sdl[best]:.2f} | {best} | "
              f"{who['ours'] / sdl[best]:.2f} |")
    for k in ("memcpy", "memset"):
        if f"floor/{k}" in times:
            print(f"| floor: {k} of a 480x640 RGB565 screen | {times['floor/' + k]:.1f} | | | |")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else "median")
