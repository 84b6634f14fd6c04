#!/usr/bin/python3
"""Plots each technique's frame cost against the share of the picture that is visibly wrong.

    scripts/plot-cost-vs-error.py POINTS OUT.png TITLE

POINTS holds one point a line, tab-separated: label; cost as a ratio to "None", the median of
the bench's rounds, then their lowest and highest ratio (drawn as the point's bar); and the
visibly wrong share of the drawing area in percent (visibly too dark + visibly too bright, true
edges included). make-docs-pictures.sh writes it from scripts/bench-techniques.sh and the
renderer's --quality.
"""
import sys

sys.dont_write_bytecode = True  # no cache folder beside the scripts
from plot_arguments import plot_arguments  # noqa: E402

ARGUMENTS = plot_arguments("plot-cost-vs-error", __doc__.strip().splitlines()[2].strip())

import matplotlib  # noqa: E402

matplotlib.use("Agg")  # no display needed
import matplotlib.pyplot as plt


def main():
    points_file, out, title = ARGUMENTS
    points = []
    for line in open(points_file):
        label, cost, lowest, highest, wrong = line.rstrip("\n").split("\t")
        points.append((label, float(cost), float(wrong), float(lowest), float(highest)))

    fig, ax = plt.subplots(figsize=(7.5, 4.8), dpi=100)
    ax.errorbar([p[1] for p in points], [p[2] for p in points],
                xerr=[[p[1] - p[3] for p in points], [p[4] - p[1] for p in points]],
                fmt="o", color="#c03020", ecolor="#e0a090", elinewidth=1.5, capsize=3, zorder=3)
    # Techniques that land on the same spot share one label; those of equal error (the two
    # projected ones, the two maps: same picture, different cost) take turns above and below
    # their points, so that neighbouring labels do not print over each other.
    spots = {}
    for label, cost, wrong, _, _ in points:
        spots.setdefault((round(cost, 2), round(wrong, 2)), []).append(label)
    rows = {}
    for (cost, wrong), labels in sorted(spots.items()):
        turn = rows.setdefault(wrong, 0)
        rows[wrong] += 1
        ax.annotate(" = ".join(labels), (cost, wrong), xytext=(6, 5 if turn % 2 == 0 else -13),
                    textcoords="offset points", fontsize=8.5)
    ax.set_xlabel('frame time, ratio to "None" (lower is cheaper); bar: lowest to highest round')
    ax.set_ylabel("visibly wrong, % of the drawing area\n(total: too dark + too bright, edges included)")
    ax.set_title(title, fontsize=9.5)
    ax.set_ylim(0, 1.12 * max(p[2] for p in points))
    ax.grid(True, color="#dddddd", zorder=0)
    xmin, xmax = ax.get_xlim()
    ax.set_xlim(xmin, xmax + 0.4 * (xmax - xmin))  # room for the labels on the right
    fig.tight_layout()
    fig.savefig(out)


if __name__ == "__main__":
    main()
