"""Plots tolvane summary files: mean time and mean nodes against the i-bound.

Reads the summary files of the from-file runs (depth-first and best-first)
and of the generated-instance experiments, and writes one PNG with two
panels. Every file gives one curve per algorithm, caching scheme and cache
bound it holds; a panel whose values span two decades or more is drawn on a
log scale. A point with a solve that did not finish (solved 0: a time-out or
a memory stop) is drawn hollow, since its mean is only a lower bound, and the
time limit, the longest time of a timed-out solve unless --limit gives it, is
a dashed line. Run through scripts/plot-summary, which installs matplotlib.
"""

import argparse
import os
import re
import sys
import textwrap

SCHEMES = {"1": "classic", "2": "adaptive"}


class SummaryError(Exception):
    pass


def split_fields(line):
    """The tab-separated fields of a table line, without commas and padding."""
    return [f.strip().rstrip(",").strip() for f in line.split("\t")]


def read_summary(path):
    """The algorithm, instance count and rows (dicts by column name) of a file."""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            lines = f.read().split("\n")
    except OSError as e:
        raise SummaryError(f"cannot read {path}: {e.strerror}")
    algorithm, instances, header, rows = None, None, None, []
    for line in lines:
        if line.startswith("Algorithm: "):
            algorithm = line[len("Algorithm: "):].strip()
        elif line.startswith("Number of instances: "):
            instances = line[len("Number of instances: "):].strip()
        elif line.startswith("a,\t") or line.startswith("i,\t"):
            # The list of single solves: the table the curves are made from.
            header = split_fields(line)
        elif header is not None and line.strip():
            values = split_fields(line)
            if len(values) < len(header):
                raise SummaryError(f"{path}: a row has fewer fields than its header: {line!r}")
            row = dict(zip(header, values))
            # A solve stopped by the memory budget ends its row with a mark.
            row["out of memory"] = "out of memory" in values[len(header):]
            rows.append(row)
    if header is None or not {"ib", "time", "nodes"} <= set(header):
        raise SummaryError(f"{path}: not a summary file (no row list with ib, time and nodes)")
    if algorithm is None:
        # Codes without an algorithm line: the code from the file name.
        match = re.search(r"A(\d+)_PT", os.path.basename(path))
        algorithm = f"code {match.group(1)}" if match else "algorithm"
    return algorithm, instances, rows


def number(row, column, path):
    try:
        return float(row[column])
    except ValueError:
        raise SummaryError(f"{path}: {column} is not a number: {row[column]!r}")


def unfinished(row):
    """Whether a row's solve did not finish (no solved column: it did)."""
    return row.get("solved", "1") == "0"


def time_limit_of(rows, path):
    """The longest time of a solve that timed out, None without one."""
    times = [number(r, "time", path) for r in rows if unfinished(r) and not r["out of memory"]]
    return max(times) if times else None


def curves_of(path):
    """(label, [(ib, mean time, mean nodes, every solve finished)]) per setting
    of one file, and the time limit its time-outs show."""
    algorithm, instances, rows = read_summary(path)
    groups = {}
    for row in rows:
        parts = []
        if "a" in row:
            parts.append(algorithm if len(set(r["a"] for r in rows)) == 1 else "code " + row["a"])
        else:
            parts.append(algorithm)
        if "cb" in row and row["cb"] == "0" and any(r["cb"] != "0" for r in rows):
            parts.append("no caching")  # the scheme makes no difference then
        else:
            if "cs" in row:
                parts.append(SCHEMES.get(row["cs"], "scheme " + row["cs"]))
            if "cb" in row and any(r["cb"] != "0" for r in rows):
                parts.append("cb " + row["cb"])
        sums = groups.setdefault(", ".join(parts), {})
        ib = int(number(row, "ib", path))
        total = sums.setdefault(ib, [0.0, 0.0, 0, True])
        total[0] += number(row, "time", path)
        total[1] += number(row, "nodes", path)
        total[2] += 1
        total[3] = total[3] and not unfinished(row)
    curves = []
    for label, sums in groups.items():
        points = [(ib, t / n, nodes / n, done) for ib, (t, nodes, n, done) in sorted(sums.items())]
        curves.append((label, points))
    return algorithm, instances, curves, time_limit_of(rows, path)


def spans_decades(values):
    positive = [v for v in values if v > 0]
    return len(positive) >= 2 and max(positive) / min(positive) >= 100


def stem(path):
    name = os.path.basename(path)
    if name.startswith("summary_"):
        name = name[len("summary_"):]
    return name[:-4] if name.endswith(".txt") else name


def draw_curve(ax, points, column, label):
    """A curve with filled markers where every solve finished and hollow ones
    where some did not."""
    xs = [p[0] for p in points]
    ys = [p[column] for p in points]
    done = [i for i, p in enumerate(points) if p[3]]
    (line,) = ax.plot(xs, ys, marker="o", markevery=done, label=label)
    open_points = [p for p in points if not p[3]]
    if open_points:
        ax.plot([p[0] for p in open_points], [p[column] for p in open_points], linestyle="none",
                marker="o", markerfacecolor="none", markeredgecolor=line.get_color(),
                gid="unfinished")


def fit_legend(fig, legend_ax, handles, texts):
    """The legend at the left edge of its panel, centred on the figure's
    height, with the largest font and widest wrapping (one column, else two)
    at which it lies inside the figure; the smallest when none does."""
    from matplotlib.transforms import blended_transform_factory

    anchor = blended_transform_factory(legend_ax.transAxes, fig.transFigure)
    renderer = fig.canvas.get_renderer()
    box = fig.bbox
    legend = None
    for fontsize in (8, 7, 6, 5, 4, 3):
        for width, columns in ((34, 1), (26, 1), (20, 1), (20, 2), (14, 2)):
            if legend is not None:
                legend.remove()
            legend = legend_ax.legend(handles, [textwrap.fill(t, width) for t in texts],
                                      loc="center left", bbox_to_anchor=(0, 0.5),
                                      bbox_transform=anchor, fontsize=fontsize, ncol=columns,
                                      frameon=False)
            extent = legend.get_window_extent(renderer)
            if (extent.x0 >= box.x0 and extent.y0 >= box.y0 and extent.x1 <= box.x1
                    and extent.y1 <= box.y1):
                return legend
    return legend


def figure(paths, width, height, title, limit=None):
    """The figure of the summary files, limit the time limit to mark (None:
    the one the time-outs show)."""
    per_file, titles, limits = [], [], []
    for path in paths:
        algorithm, instances, curves, file_limit = curves_of(path)
        described = stem(path)
        if instances is not None:
            described += f" ({instances} instance{'' if instances == '1' else 's'})"
        titles.append(described)
        per_file.append((path, curves))
        if file_limit is not None:
            limits.append(file_limit)
    if limit is None and limits:
        limit = max(limits)
    # Every file is read before the slow import, so a bad one is told at once.
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from matplotlib.lines import Line2D

    dpi = 100
    fig, (time_ax, nodes_ax, legend_ax) = plt.subplots(
        1, 3, figsize=(width / dpi, height / dpi), dpi=dpi,
        gridspec_kw={"width_ratios": [2, 2, 1.4]})
    # The file's name goes into a label only where two files share a setting.
    labels = [label for _, curves in per_file for label, _ in curves]
    times, nodes = [], []
    unfinished_points = False
    for path, curves in per_file:
        for label, points in curves:
            if labels.count(label) > 1:
                label = f"{stem(path)}: {label}"
            draw_curve(time_ax, points, 1, label)
            draw_curve(nodes_ax, points, 2, label)
            times += [p[1] for p in points]
            nodes += [p[2] for p in points]
            unfinished_points = unfinished_points or not all(p[3] for p in points)
    if limit is not None:
        time_ax.axhline(limit, color="gray", linestyle="--", linewidth=1, gid="time-limit")
        times.append(limit)
    for ax, values, what in ((time_ax, times, "mean time (s)"), (nodes_ax, nodes, "mean nodes")):
        ax.set_xlabel("i-bound")
        ax.set_ylabel(what)
        ax.grid(True, alpha=0.3)
        if spans_decades(values):
            ax.set_yscale("log")
        ax.xaxis.get_major_locator().set_params(integer=True)
    time_ax.set_title("time")
    nodes_ax.set_title("nodes")
    legend_ax.axis("off")
    # About 9 pixels a character: 110 characters a line at the default width.
    # The files' names are cut to three lines, so that the panels keep room.
    chars = max(30, width // 9)
    if not title:
        title = textwrap.shorten("; ".join(titles), 3 * chars, placeholder=" ...")
    fig.suptitle(textwrap.fill(title, chars), fontsize="medium")
    fig.tight_layout()
    if nodes:
        handles, texts = nodes_ax.get_legend_handles_labels()
        if unfinished_points:
            handles.append(Line2D([], [], linestyle="none", marker="o", color="gray",
                                  markerfacecolor="none"))
            texts.append("hollow: not every solve finished")
        if limit is not None:
            handles.append(Line2D([], [], color="gray", linestyle="--", linewidth=1))
            texts.append(f"time limit ({limit:g} s)")
        fit_legend(fig, legend_ax, handles, texts)
    return fig


def plot(paths, output, width, height, title, limit=None):
    fig = figure(paths, width, height, title, limit)
    import matplotlib.pyplot as plt

    fig.savefig(output, dpi=fig.dpi, format="png")
    plt.close(fig)


def main(argv):
    parser = argparse.ArgumentParser(
        prog="plot-summary",
        description="Plot mean time and mean nodes against the i-bound from tolvane summary files.")
    parser.add_argument("summaries", nargs="+", help="summary files (from-file runs or experiments)")
    parser.add_argument("-o", "--output", help="PNG file to write (default: the first summary's "
                        "name with .png)")
    parser.add_argument("--width", type=int, default=1000, help="width in pixels (default 1000)")
    parser.add_argument("--height", type=int, default=450, help="height in pixels (default 450)")
    parser.add_argument("--title", help="title (default: the files' names and instance counts)")
    parser.add_argument("--limit", type=float, help="time limit in seconds to mark (default: the "
                        "longest time of a timed-out solve)")
    args = parser.parse_args(argv)
    if args.width < 100 or args.height < 100 or args.width > 10000 or args.height > 10000:
        parser.error("width and height must be between 100 and 10000 pixels")
    output = args.output or os.path.splitext(args.summaries[0])[0] + ".png"
    try:
        plot(args.summaries, output, args.width, args.height, args.title, args.limit)
    except SummaryError as e:
        print(f"plot-summary: {e}", file=sys.stderr)
        return 1
    except OSError as e:
        print(f"plot-summary: cannot write {output}: {e.strerror}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
