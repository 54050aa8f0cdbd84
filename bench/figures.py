#!/usr/bin/env python3
"""Tables from the JSON output of benchmark runs (--benchmark_out=F.json
--benchmark_out_format=json), any program's.

  bench/figures.py ways [--min] [--cpu] RUN.json [RUN.json ...]
      Cases named work/who: for each work, ours, the best of the other ways
      (every who but "ours" and "floor"), the floor, ours / best way and
      ours / floor: the median over the runs, with the spread of each ratio
      (lowest and highest run).

  bench/figures.py against [--min] [--cpu] OURS.json ... -- BASE.json ...
      Two builds of one program run alternately (bench/against.sh): the
      runs are paired in order, and each case gets the median of ours and of
      the base over the runs and ours / base of each pair: its median and
      spread. Below 1 ours is faster.

Each run counts a case by its median repetition (--min: its fastest) of wall
time (--cpu: CPU time of the process).
"""
import json
import statistics
import sys

SCALE = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}
# What Google Benchmark appends to a name for the case's options.
OPTIONS = ("real_time", "manual_time", "repeats:", "iterations:", "min_time:", "threads:")


def case_name(name):
    parts = name.split("/")
    while len(parts) > 1 and parts[-1].startswith(OPTIONS):
        parts.pop()
    return "/".join(parts)


def one_run(path, stat, clock):
    """{case: µs} and the cases in the program's order, from one JSON file."""
    with open(path) as f:
        data = json.load(f)
    times, order = {}, {}
    for b in data["benchmarks"]:
        if b.get("run_type") == "aggregate" or b.get("error_occurred"):
            continue  # aggregates are worked out here from the repetitions
        name = case_name(b.get("run_name", b["name"]))
        # Interleaved runs come in a random order: the program's is kept.
        order.setdefault(name, (b.get("family_index", 0), b.get("per_family_instance_index", 0), len(order)))
        times.setdefault(name, []).append(b[clock] * SCALE[b["time_unit"]])
    pick = (lambda v: v[0]) if stat == "min" else (lambda v: v[len(v) // 2])
    return {name: pick(sorted(v)) for name, v in times.items()}, sorted(order, key=order.get)


def shown(us):
    """A time in µs, or in ms from 1 ms on."""
    return f"{us / 1e3:.2f} ms" if us >= 1e3 else f"{us:.2f} µs"


def ratio(values):
    """The median of ratios and their spread: two cells."""
    return [f"{statistics.median(values):.2f}", f"{min(values):.2f}–{max(values):.2f}"]


def ways(runs):
    order = []
    for _, names in runs:
        for name in names:
            work = name.rsplit("/", 1)[0]
            if work not in order:
                order.append(work)
    print("| work | ours | best way | way | ours / way | spread | floor | ours / floor | spread |")
    print("|---|---|---|---|---|---|---|---|---|")
    for work in order:
        ours, best, named, to_way, floor, to_floor = [], [], [], [], [], []
        for times, _ in runs:
            who = {n.rsplit("/", 1)[1]: t for n, t in times.items() if n.rsplit("/", 1)[0] == work}
            if "ours" not in who:
                continue
            ours.append(who["ours"])
            others = {k: v for k, v in who.items() if k not in ("ours", "floor")}
            if others:
                way = min(others, key=others.get)
                named.append(way)
                best.append(others[way])
                to_way.append(who["ours"] / others[way])
            if "floor" in who:
                floor.append(who["floor"])
                to_floor.append(who["ours"] / who["floor"])
        if not ours:
            continue
        cells = [work, shown(statistics.median(ours))]
        cells += [shown(statistics.median(best)), max(set(named), key=named.count)] + ratio(to_way) if best else [""] * 4
        cells += [shown(statistics.median(floor))] + ratio(to_floor) if floor else [""] * 3
        print("| " + " | ".join(cells) + " |")


def against(ours_runs, base_runs):
    if len(ours_runs) != len(base_runs):
        sys.exit(f"figures.py: {len(ours_runs)} runs of ours against {len(base_runs)} of the base")
    print(f"{len(ours_runs)} pairs of runs")
    print("| case | ours | base | ours / base | spread |")
    print("|---|---|---|---|---|")
    for name in ours_runs[0][1]:
        pairs = [(o[name], b[name]) for (o, _), (b, _) in zip(ours_runs, base_runs) if name in o and name in b]
        if not pairs:
            continue
        cells = [name, shown(statistics.median(p[0] for p in pairs)), shown(statistics.median(p[1] for p in pairs))]
        print("| " + " | ".join(cells + ratio([o / b for o, b in pairs])) + " |")


def main(args):
    if not args or args[0] not in ("ways", "against"):
        sys.exit(__doc__)
    command, args = args[0], args[1:]
    stat = "min" if "--min" in args else "median"
    clock = "cpu_time" if "--cpu" in args else "real_time"
    args = [a for a in args if a not in ("--min", "--cpu")]
    print(f"{stat} repetition of each run, {'CPU' if clock == 'cpu_time' else 'wall'} time")
    if command == "ways":
        ways([one_run(p, stat, clock) for p in args])
    else:
        if "--" not in args:
            sys.exit(__doc__)
        cut = args.index("--")
        against([one_run(p, stat, clock) for p in args[:cut]], [one_run(p, stat, clock) for p in args[cut + 1:]])


if __name__ == "__main__":
    main(sys.argv[1:])
