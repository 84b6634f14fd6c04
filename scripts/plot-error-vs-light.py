#!/usr/bin/python3
"""Plots each technique's wrongly shaded share against the light's elevation.

    scripts/plot-error-vs-light.py TABLE OUT.png TITLE

TABLE is what scripts/sweep-light.sh prints: tab-separated, a header (elevation, the techniques'
names, "truly shadowed"), then a row per elevation in degrees with each technique's wrongly
shadowed + wrongly lit share in percent and the truly shadowed share last; what follows its first
blank line (the penumbra error's table, under a light with a size) is left out.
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


def main():
    table, out, title = ARGUMENTS
    # The first table: under a light with a size, the penumbra error's follows a blank line.
    rows = []
    for line in open(table):
        if not line.strip():
            break
        rows.append(line.rstrip("\n").split("\t"))
    header, rows = rows[0], rows[1:]
    elevations = [float(r[0]) for r in rows]
    columns = {name: [float(r[k]) for r in rows] for k, name in enumerate(header) if k > 0}

    # Techniques with the same figures at every elevation (the two projected ones, the two maps:
    # the same shadows) share one line and one label.
    names = []
    for name in header[1:-1]:
        twin = next((n for n in names if columns[n[0]] == columns[name]), None)
        if twin:
            twin.append(name)
        else:
            names.append([name])

    fig, ax = plt.subplots(figsize=(10.0, 5.0), dpi=100)
    colours = plt.get_cmap("tab10").colors
    for k, group in enumerate(names):
        line, marker = style(group[0])
        ax.plot(elevations, columns[group[0]], line, marker=marker, markersize=3.5, linewidth=1.6,
                color=colours[k % len(colours)], label=" = ".join(group))
    # What a technique that shadows nothing gets wrong: every true shadow.
    ax.plot(elevations, columns[header[-1]], color="#444444", linestyle=(0, (6, 3)), linewidth=2.2,
            label="truly shadowed\n(a technique that shadows nothing)")
    # Symmetric-log: linear below 0.1%, so the remedies' few hundredths of a percent stay apart
    # from zero, and logarithmic above it, where the faults run to whole percents.
    ax.set_yscale("symlog", linthresh=0.1, linscale=0.6)
    ax.set_ylim(0, 1.3 * max(max(v) for v in columns.values()))
    ax.yaxis.set_major_formatter(matplotlib.ticker.FuncFormatter(lambda v, _: f"{v:g}%"))
    ax.set_xlim(max(elevations) + 1, min(elevations) - 1)  # the light going down, left to right
    ax.set_xticks(range(int(max(elevations)), int(min(elevations)) - 1, -10))
    ax.set_xlabel("light elevation above the horizon, degrees (90 = straight down)")
    ax.set_ylabel("wrongly shaded, % of the drawing area\n(wrongly shadowed + wrongly lit)")
    ax.set_title(title, fontsize=9.5)
    ax.grid(True, which="both", color="#e4e4e4")
    ax.legend(fontsize=8, loc="upper left", bbox_to_anchor=(1.01, 1.0), framealpha=0.9)
    fig.tight_layout()
    fig.savefig(out)


if __name__ == "__main__":
    main()
