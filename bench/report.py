#!/usr/bin/env python3
"""Turns Google Benchmark JSON into ratios: a Markdown table and an SVG bar chart.

Benchmarks are named "<group>/<subject>"; the subject starting with "ref_" is the group's
reference. Each subject's ratio is reference time / subject time for the same work, so 2.0 means
twice as fast as the reference and 0.5 half as fast. Skipped subjects (peer missing) are listed
as such. Usage: report.py results.json [table.md] [chart.svg]
"""
import json
import sys
from collections import OrderedDict
from xml.sax.saxutils import escape


def load(path):
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    groups = OrderedDict()
    for run in runs:
        if run.get("run_type") == "aggregate" and run.get("aggregate_name") != "median":
            continue
        name = run.get("run_name", run["name"]).split("/")
        if len(name) < 2:
            continue
        group, subject = name[0], "/".join(name[1:])
        entry = groups.setdefault(group, OrderedDict())
        if run.get("error_occurred"):
            entry[subject] = None
        else:
            entry[subject] = run["real_time"]
    return groups


def ratios(groups):
    rows = []
    for group, subjects in groups.items():
        refs = [s for s in subjects if s.startswith("ref_") and subjects[s]]
        if not refs:
            continue
        ref = refs[0]
        for subject, time in subjects.items():
            if subject == ref:
                continue
            rows.append((group, subject, ref[4:], None if time is None else subjects[ref] / time))
    return rows


def table(rows):
    """One line per group: the reference, then vost's subjects, then the peers, each with its ratio."""
    groups = OrderedDict()
    for group, subject, ref, ratio in rows:
        groups.setdefault(group, (ref, []))[1].append((subject, ratio))

    def cell(items):
        parts = []
        for subject, ratio in items:
            parts.append(f"{subject} skipped (peer missing)" if ratio is None else f"{subject} {ratio:.3g}")
        return ", ".join(parts) or "-"

    lines = ["| benchmark | reference (1.0) | vost | peers |", "|---|---|---|---|"]
    for group, (ref, items) in groups.items():
        ours = [i for i in items if i[0].startswith("vost")]
        theirs = [i for i in items if not i[0].startswith("vost")]
        lines.append(f"| {group} | {ref} | {cell(ours)} | {cell(theirs)} |")
    return "\n".join(lines) + "\n"


def chart(rows):
    shown = [r for r in rows if r[3] is not None]
    bar_h, gap, left, width = 16, 4, 330, 420
    top = max([r[3] for r in shown] + [1.0])
    height = 40 + len(shown) * (bar_h + gap)
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{left + width + 80}" height="{height}" '
           'font-family="sans-serif" font-size="11">',
           f'<text x="4" y="14" font-size="13">Speed relative to each group\'s reference '
           '(log scale: 1.0 = reference)</text>']
    import math
    lo, hi = math.log10(min([r[3] for r in shown] + [0.1])), math.log10(top)
    span = max(hi - lo, 1e-9)

    def x_of(v):
        return left + (math.log10(v) - lo) / span * width

    one = x_of(1.0)
    y = 30
    for group, subject, ref, ratio in shown:
        colour = "#2a6f97" if subject.startswith("vost") else "#a9a9a9"
        x0, x1 = sorted((one, x_of(ratio)))
        out.append(f'<text x="{left - 6}" y="{y + 12}" text-anchor="end">{escape(group)} / {escape(subject)}</text>')
        out.append(f'<rect x="{x0:.1f}" y="{y}" width="{max(x1 - x0, 1):.1f}" height="{bar_h}" fill="{colour}"/>')
        out.append(f'<text x="{max(x1, one) + 4:.1f}" y="{y + 12}">{ratio:.3g}</text>')
        y += bar_h + gap
    out.append(f'<line x1="{one:.1f}" y1="24" x2="{one:.1f}" y2="{height}" stroke="black"/>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


def main():
    rows = ratios(load(sys.argv[1]))
    text = table(rows)
    if len(sys.argv) > 2:
        with open(sys.argv[2], "w") as f:
            f.write(text)
    else:
        sys.stdout.write(text)
    if len(sys.argv) > 3:
        with open(sys.argv[3], "w") as f:
            f.write(chart(rows))


if __name__ == "__main__":
    main()
