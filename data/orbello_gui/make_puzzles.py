#!/usr/bin/env python3
"""Writes puzzles.ini: the bubble game's puzzle sets.

Three sets (easy_puzzle, medium_puzzle, hard_puzzle) of twelve levels each.
Level n of a set is named <set>_<n>; its marker section of that name is what
the next-level test looks for. A level has the field sections
<level>_bubble_field, "<level> <row>" and "<level> <row> <col>" for every
cell (row 0 is the ceiling), and the gun sections <level>_bubble_gun and
<level>_bubble_gun_ammo. Run it again after changing it; the output is
committed so the build needs no Python.
"""
import random

COLS = 10
SETS = [("easy_puzzle", 4, 3, 5), ("medium_puzzle", 6, 4, 7), ("hard_puzzle", 8, 5, 8)]
LEVELS = 12


def level(out, name, colours, rows_min, rows_max, rng, number):
    filled = min(rows_max, rows_min + number // 3)
    rows = filled + 4  # ceiling, the filled rows and room below
    grid = []
    for r in range(rows):
        row = []
        for c in range(COLS):
            if r == 0:
                row.append(1)
            elif r <= filled:
                # Stripes and blocks of colour, a few holes in the last row.
                if r == filled and rng.random() < 0.3:
                    row.append(0)
                else:
                    base = (c // 2 + r // 2 + number) % colours
                    row.append(1 + (base if rng.random() < 0.8 else rng.randrange(colours)))
            else:
                row.append(0)
        grid.append(row)
    total = sum(1 for r in range(1, rows) for v in grid[r] if v)
    out.append(f"[{name}]\nlevel={number}\n")
    out.append(f"[{name}_bubble_field]\nm_nCols={COLS}\nm_nRows={rows}\nm_nTotalBubbleCount={total}\n")
    for r in range(rows):
        out.append(f"[{name} {r}]\noffset={1 if r % 2 == 0 else 0}\n")
        for c in range(COLS):
            if r == 0:
                out.append(f"[{name} {r} {c}]\nm_nPhizBubIdx=1\nm_bBubHitUpWall=1\nm_curBubState=5\n")
            else:
                out.append(f"[{name} {r} {c}]\nm_nPhizBubIdx={grid[r][c]}\n")
    present = sorted({v for r in range(1, rows) for v in grid[r] if v})
    ammo = [rng.choice(present) for _ in range(10)]
    out.append(f"[{name}_bubble_gun]\nm_nRandBubblesCount={len(ammo)}\nm_nShowRandBubble=1\n"
               f"m_nCurRandBubble=0\nm_bShowTrace={1 if colours <= 4 else 0}\nm_nShootsToOff=3\n")
    out.append(f"[{name}_bubble_gun_ammo]\n" + "".join(f"ammo_idx{i}={a}\n" for i, a in enumerate(ammo)))


def main():
    rng = random.Random(19)
    out = ["# The bubble game's puzzle sets, written by make_puzzles.py (do not edit).\n"]
    for name, colours, rows_min, rows_max in SETS:
        for n in range(LEVELS):
            level(out, f"{name}_{n}", colours, rows_min, rows_max, rng, n)
    with open("puzzles.ini", "w", newline="\n") as f:
        f.write("".join(out))


if __name__ == "__main__":
    main()
