#!/usr/bin/python3
"""Plots each technique's error against the light: its elevation, or its size.

    scripts/plot-error-vs-light.py TABLE OUT.png TITLE

TABLE is what scripts/sweep-light.sh or scripts/sweep-light-size.sh prints: tab-separated, a
header whose first cell names what the rows run over ("elevation" or "light size") and whose
others name the techniques, then a row per elevation or size in degrees, each cell a technique's
figure in percent ("-" where it has none). sweep-light.sh's figure is the wrongly shadowed +
wrongly lit share, with the truly shadowed share last; what follows its first blank line (the
penumbra error's table, under a light with a size) is left out. sweep-light-size.sh's figure is
the penumbra error.
"""
import sys

sys.dont_write_bytecode = True  # no cache folder beside the scripts
from plot_arguments import plot_arguments  # noqa: E402

ARGUMENTS = plot_arguments("plot-error-vs-light", __doc__.strip().splitlines()[2].strip())

import matplotlib  # noqa: E402

matplotlib.use("Agg")  # no display needed
import matplotlib.pyplot as plt
import matplotlib.ticker


# The families by line style, so that a technique and its remedy read as kin; the colours come
# from one qualitative palette, a colour a technique.
def style(name):
    if "Maps" in name:
        return "-", "o"
    if "Volumes" in name:
        return "--", "s"
    return ":", "^"


# What the rows run over, by the table's first header cell: the x axis, which way it runs, its
# ticks' spacing, the figure's name, the column that is no technique (if any) with its label, and
# whether the figures run from hundredths of a percent to whole ones.
AXES = {
    "elevation": dict(
        xlabel="light elevation above the horizon, degrees (90 = straight down)", falling=True, tick=10,
        ylabel="wrongly shaded, % of the drawing area\n(wrongly shadowed + wrongly lit)",
        reference=("truly shadowed", "truly shadowed\n(a technique that shadows nothing)"), symlog=True),
    "light size": dict(
        xlabel="light size: the disc's angular radius, degrees", falling=False, tick=1,
        ylabel="penumbra error, % of the visibility\n(mean, inside the true penumbra)", reference=None,
        symlog=False),
}


def number(cell):
    return float("nan") if cell == "-" else float(cell)


def main():
    table, out, title = ARGUMENTS
    # The first table: under a light with a size, the penumbra error's follows a blank line.
    rows = []
    for line in open(table):
        if not line.strip():
            break
        rows.append(line.rstrip("\n").split("\t"))
    header, rows = rows[0], rows[1:]
    axis = AXES[header[0]]
    xs = [float(r[0]) for r in rows]
    cells = {name: [r[k] for r in rows] for k, name in enumerate(header) if k > 0}
    columns = {name: [number(c) for c in column] for name, column in cells.items()}
    reference = axis["reference"]
    techniques = [n for n in header[1:] if not reference or n != reference[0]]

    # Techniques with the same figures everywhere (the two projected ones, the two maps: the same
    # shadows) share one line and one label.
    names = []
    for name in techniques:
        twin = next((n for n in names if cells[n[0]] == cells[name]), None)
        if twin:
            twin.append(name)
        else:
            names.append([name])

    fig, ax = plt.subplots(figsize=(10.0, 5.0), dpi=100)
    colours = plt.get_cmap("tab10").colors
    for k, group in enumerate(names):
        line, marker = style(group[0])
        ax.plot(xs, columns[group[0]], line, marker=marker, markersize=3.5, linewidth=1.6,
                color=colours[k % len(colours)], label=" = ".join(group))
    if reference:
        # What a technique that shadows nothing gets wrong: every true shadow.
        ax.plot(xs, columns[reference[0]], color="#444444", linestyle=(0, (6, 3)), linewidth=2.2,
                label=reference[1])
    if axis["symlog"]:
        # Linear below 0.1%, so the remedies' few hundredths of a percent stay apart from zero,
        # and logarithmic above it, where the faults run to whole percents.
        ax.set_yscale("symlog", linthresh=0.1, linscale=0.6)
    ax.set_ylim(0, 1.3 * max(v for c in columns.values() for v in c if v == v))
    ax.yaxis.set_major_formatter(matplotlib.ticker.FuncFormatter(lambda v, _: f"{v:g}%"))
    low, high = min(xs) - axis["tick"] / 10, max(xs) + axis["tick"] / 10
    ax.set_xlim((high, low) if axis["falling"] else (low, high))
    if axis["falling"]:
        ax.set_xticks(range(int(max(xs)), int(min(xs)) - 1, -axis["tick"]))
    else:
        ax.set_xticks(range(int(min(xs)), int(max(xs)) + 1, axis["tick"]))
    ax.set_xlabel(axis["xlabel"])
    ax.set_ylabel(axis["ylabel"])
    ax.set_title(title, fontsize=9.5)
    ax.grid(True, which="both", color="#e4e4e4")
    ax.legend(fontsize=8, loc="upper left", bbox_to_anchor=(1.01, 1.0), framealpha=0.9)
    fig.tight_layout()
    fig.savefig(out)


if __name__ == "__main__":
    main()
