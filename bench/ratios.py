#!/usr/bin/env python3
"""Prints bench_blit's comparison table from the JSON output of one or more runs.

  bench_blit --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true \
      --benchmark_out=blit1.json --benchmark_out_format=json
  bench/ratios.py [--min] blit1.json [blit2.json ...]

For each run, each work on one image gets our median time (or the fastest
repetition's with --min) and SDL's best of the ways it has (plain, RLE,
RLE with the opacity baked in, stretch-then-blit). With several runs the
table gives the median over the runs of those figures and of ours / SDL,
with the spread (lowest and highest run) of the ratio; below 1 ours is
faster. The floor rows give memcpy and memset of a whole screen.
"""
import statistics
import sys

from figures import one_run as times_of_run


def one_run(path, stat):
    """{case: {who: CPU time in µs}} and {case: its place in the program}, from one JSON file."""
    times, names = times_of_run(path, stat, "cpu_time")
    cases, order = {}, {}
    for name in names:
        case, who = name.rsplit("/", 1)
        order.setdefault(case, len(order))
        cases.setdefault(case, {})[who] = times[name]
    return cases, order


def main(args):
    stat = "median"
    if args and args[0] == "--min":
        stat, args = "min", args[1:]
    per_run = [one_run(p, stat) for p in args]
    order = per_run[0][1]
    print(f"{stat} of the repetitions, median of {len(per_run)} run(s)")
    print("| work / image | ours µs | SDL best µs | SDL path | ours / SDL | spread |")
    print("|---|---|---|---|---|---|")
    for case in sorted(order, key=order.get):
        if case == "floor":
            continue
        ours, sdl, ratio, paths = [], [], [], []
        for cases, _ in per_run:
            who = cases.get(case, {})
            if "ours" not in who:
                continue
            ours.append(who["ours"])
            ways = {k: v for k, v in who.items() if k.startswith("sdl")}
            if ways:
                best = min(ways, key=ways.get)
                paths.append(best)
                sdl.append(ways[best])
                ratio.append(who["ours"] / ways[best])
        if not ours:
            continue
        if not sdl:
            print(f"| {case} | {statistics.median(ours):.1f} | | | | |")
            continue
        path = max(set(paths), key=paths.count)
        print(f"| {case} | {statistics.median(ours):.2f} | {statistics.median(sdl):.2f} | {path} | "
              f"{statistics.median(ratio):.2f} | {min(ratio):.2f}–{max(ratio):.2f} |")
    for k in ("memcpy", "memset"):
        floor = [c["floor"][k] for c, _ in per_run if k in c.get("floor", {})]
        if floor:
            print(f"| floor: {k} of a 480x640 RGB565 screen | {statistics.median(floor):.1f} | | | | |")


if __name__ == "__main__":
    main(sys.argv[1:])
