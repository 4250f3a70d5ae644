#!/usr/bin/env python3
"""Turns Google Benchmark JSON from one or more builds into the ratio table and chart.

Benchmarks are named "<group>/<subject>" (a "/real_time" suffix, Google Benchmark's mark of a
subject timed in wall-clock time, is dropped). A subject starting with "vost" is vost's; one starting
with "limit_" is a bound, not a choice (memcpy, one fread of the whole file), as are the older
names "ref_memcpy" and "ref_fread"; any other subject is a peer ("ref_" is dropped from its name).
For each vost subject of each group and each build, the reference is the group's fastest peer in
that build, and the ratio is peer time / vost time (above 1: vost is faster). With repetitions,
the ratio is that of the median times, and its spread is the range it spans while each of the two
times moves within its interquartile range (the lower bound divides the peer's first quartile by
vost's third). Groups and subjects are listed in the order the benchmarks were registered.

Usage: report.py [--order names.txt] [--table results.md] [--chart chart.svg]
                 [--json results.json] [--readme README.md] INPUT...
INPUT is LABEL=benchmark.json (LABEL names the build, e.g. O2) or a file written by --json.
Several files of one LABEL (bench/run.sh runs a build in several invocations: the families with
threads on cores of their own) are merged into one build. LABEL+TAG=benchmark.json is a run of
the build's peers in another setting (TAG no_sha_ext: OpenSSL with its SHA extensions masked):
its vost subjects are dropped and each peer is renamed SUBJECT_TAG, a variant that is listed
among the subjects but never taken as a group's fastest peer. Each invocation numbers only the
benchmarks it ran; --order names the registration order (vost_bench --benchmark_list_tests) that
the merged build keeps (without it, each file's benchmarks follow those of the files before).
--readme replaces the text between the "<!-- bench:table -->" and "<!-- bench:end -->" lines
with the table, and that between "<!-- bench:goals -->" and "<!-- bench:goals-end -->" with the
table of goals (GOALS below: each of vost's goals, its measured value in each build, whether the
-O2 build meets it). The table of goals is also part of --table's file.
Rows, groups and builds come from the input alone, so benchmarks may be added or renamed freely.
"""
import argparse
import json
import math
import re
import sys
from collections import OrderedDict, namedtuple
from xml.sax.saxutils import escape

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
LEGACY_LIMITS = {"ref_memcpy", "ref_fread"}
TABLE_BEGIN, TABLE_END = "<!-- bench:table -->", "<!-- bench:end -->"
GOALS_BEGIN, GOALS_END = "<!-- bench:goals -->", "<!-- bench:goals-end -->"
# The settings a LABEL+TAG input may name: its peers are renamed SUBJECT_TAG.
VARIANT_TAGS = {"no_sha_ext": "OpenSSL with its SHA extensions masked (OPENSSL_ia32cap)"}


def kind(subject):
    if any(subject.endswith("_" + tag) for tag in VARIANT_TAGS):
        return "variant"
    if subject.startswith("vost"):
        return "vost"
    if subject.startswith("limit_") or subject in LEGACY_LIMITS:
        return "limit"
    return "peer"


def display(subject):
    for prefix in ("limit_", "ref_"):
        if subject.startswith(prefix):
            return subject[len(prefix):]
    return subject


def label_text(label):
    return "-" + label if re.fullmatch(r"O\d|Os|Ofast", label) else label


# The fields of Google Benchmark's JSON runs that are not a benchmark's own counters.
RUN_FIELDS = {"name", "family_index", "per_family_instance_index", "run_name", "run_type", "repetitions",
              "repetition_index", "threads", "iterations", "real_time", "cpu_time", "time_unit",
              "bytes_per_second", "items_per_second", "aggregate_name", "aggregate_unit", "error_occurred",
              "error_message", "label"}


class Sample:
    """One subject in one build: its times in ns by round, or the error it reported, and its own
    counters (such as "bytes", the length of a compressor's output) by round."""

    def __init__(self):
        self.times = OrderedDict()  # repetition index -> ns
        self.median_aggregate = None
        self.error = None
        self.order = None  # registration order (Google Benchmark's family index)
        self.counters = OrderedDict()  # name -> [value of each round]

    def counter(self, name):
        v = self.counters.get(name)
        return quantile(v, 0.5) if v and not self.error else None

    def values(self):
        if self.times:
            return list(self.times.values())
        return [self.median_aggregate] if self.median_aggregate is not None else []

    def median(self):
        v = self.values()
        return quantile(v, 0.5) if v else None


def quantile(values, q):
    v = sorted(values)
    if not v:
        return None
    pos = (len(v) - 1) * q
    lo, hi = math.floor(pos), math.ceil(pos)
    return v[lo] + (v[hi] - v[lo]) * (pos - lo)


def parse_build(data):
    groups = OrderedDict()
    for run in data.get("benchmarks", []):
        # A benchmark timed in wall-clock time (a child process, threads) is named with a
        # "/real_time" suffix: its subject is the name without it.
        name = re.sub(r"/real_time$", "", run.get("run_name") or run["name"])
        if "/" not in name:
            continue
        group, subject = name.split("/", 1)
        sample = groups.setdefault(group, OrderedDict()).setdefault(subject, Sample())
        if sample.order is None:
            sample.order = (run.get("family_index", 1 << 30), run.get("per_family_instance_index", 0))
        if run.get("error_occurred"):
            sample.error = run.get("error_message") or "error"
            continue
        ns = run["real_time"] * UNIT_NS.get(run.get("time_unit", "ns"), 1.0)
        if run.get("run_type") == "aggregate":
            if run.get("aggregate_name") == "median":
                sample.median_aggregate = ns
            continue
        sample.times[run.get("repetition_index", len(sample.times))] = ns
        for key, value in run.items():
            if key not in RUN_FIELDS and isinstance(value, (int, float)) and not isinstance(value, bool):
                sample.counters.setdefault(key, []).append(value)
    # The output of a run with random interleaving comes in no useful order: put it back in the
    # order of registration (stable, so input without family indexes keeps its own order).
    for group in groups:
        groups[group] = OrderedDict(sorted(groups[group].items(), key=lambda item: item[1].order))
    return OrderedDict(sorted(groups.items(), key=lambda item: min(s.order for s in item[1].values())))


def retag(run, tag):
    """A peer's run in a LABEL+TAG input, renamed SUBJECT_TAG; None for vost's own runs."""
    old = run.get("run_name") or run["name"]
    base = re.sub(r"/real_time$", "", old)
    if "/" not in base or kind(base.split("/", 1)[1]) == "vost":
        return None
    renamed = f"{base}_{tag}{old[len(base):]}"
    name = run["name"]
    return dict(run, run_name=renamed, name=renamed + name[len(old):] if name.startswith(old) else renamed)


def merge(parts, order):
    """One build's raw JSON from its invocations [(tag, raw JSON)]. Each benchmark's place is its
    line in order (names in registration order), a variant just after its original; benchmarks
    missing from order follow, file by file in their own order."""
    position = {re.sub(r"/real_time$", "", name): n for n, name in enumerate(order)}
    runs = []
    for k, (tag, data) in enumerate(parts):
        for run in data.get("benchmarks", []):
            base = re.sub(r"/real_time$", "", run.get("run_name") or run["name"])
            if tag:
                run = retag(run, tag)
                if run is None:
                    continue
            place = position[base] if base in position else (1 << 40) + (k << 24) + run.get("family_index", 0)
            runs.append(dict(run, family_index=2 * place + (1 if tag else 0)))
    return {"context": parts[0][1].get("context", {}), "benchmarks": runs}


def load(inputs, order=()):
    """Returns [(label, raw JSON)] from LABEL[+TAG]=path items (those of one label merged into one
    build) and combined files."""
    builds, parts = [], {}
    for item in inputs:
        if "=" in item:
            label, path = item.split("=", 1)
            label, _, tag = label.partition("+")
            if tag and tag not in VARIANT_TAGS:
                sys.exit(f"report.py: unknown tag +{tag} in {item} (known: {', '.join(VARIANT_TAGS)})")
            with open(path) as f:
                data = json.load(f)
            if label not in parts:
                parts[label] = []
                builds.append((label, parts[label]))
            parts[label].append((tag, data))
            continue
        with open(item) as f:
            data = json.load(f)
        if "builds" in data:
            builds.extend((b["label"], b["results"] if "results" in b else expand(b)) for b in data["builds"])
        else:
            builds.append((re.sub(r"\.json$", "", item.split("/")[-1]), data))
    return [(label, merge(data, order) if isinstance(data, list) else data) for label, data in builds]


def fastest(subjects, wanted):
    best = None
    for subject, sample in subjects.items():
        if kind(subject) != wanted or sample.error or sample.median() is None:
            continue
        if best is None or sample.median() < subjects[best].median():
            best = subject
    return best


def ratio(subjects, other, ours):
    """(ratio, low, high) of other's median time over ours; low and high from the quartiles."""
    a, b = subjects[other].values(), subjects[ours].values()
    mid = quantile(a, 0.5) / quantile(b, 0.5)
    if min(len(a), len(b)) < 3:
        return mid, None, None
    return mid, quantile(a, 0.25) / quantile(b, 0.75), quantile(a, 0.75) / quantile(b, 0.25)


def rows(builds):
    """One row per (group, vost subject), in the order they first appear."""
    order = OrderedDict()
    for _, groups in builds:
        for group, subjects in groups.items():
            for subject in subjects:
                if kind(subject) == "vost":
                    order.setdefault((group, subject), None)
    out = []
    for group, subject in order:
        row = {"group": group, "vost": subject, "builds": OrderedDict(), "skipped": []}
        for label, groups in builds:
            subjects = groups.get(group, {})
            cell = {}
            sample = subjects.get(subject)
            if sample is None or sample.error or sample.median() is None:
                cell["error"] = sample.error if sample else "not run"
            else:
                for role in ("peer", "limit"):
                    best = fastest(subjects, role)
                    if best:
                        cell[role] = (display(best),) + ratio(subjects, best, subject)
            for other, s in subjects.items():
                if s.error and kind(other) != "vost" and display(other) not in row["skipped"]:
                    row["skipped"].append(display(other))
            row["builds"][label] = cell
        out.append(row)
    return out


def fmt_ratio(r):
    return f"{r:.3g}" if r < 1000 else f"{r:.0f}"


def fmt_cell(entry, with_name):
    name, mid, q1, q3 = entry
    text = fmt_ratio(mid)
    if q1 is not None:
        text += f" ({fmt_ratio(q1)}–{fmt_ratio(q3)})"
    return text + (f" vs {name}" if with_name else "")


def table(builds, table_rows):
    labels = [label for label, _ in builds]
    head = ["benchmark", "vost", "fastest peer"] + [f"vost ÷ peer, {label_text(l)}" for l in labels]
    head += ["limit"] + [f"vost ÷ limit, {label_text(l)}" for l in labels]
    lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    skipped = []
    for row in table_rows:
        cells = row["builds"].values()
        peers = list(OrderedDict.fromkeys(c["peer"][0] for c in cells if "peer" in c))
        limits = list(OrderedDict.fromkeys(c["limit"][0] for c in cells if "limit" in c))
        line = [row["group"], row["vost"], " / ".join(peers) or "no comparable peer"]
        for role, names in (("peer", peers), ("limit", limits)):
            if role == "limit":
                line.append(" / ".join(names) or "-")
            for label in labels:
                c = row["builds"].get(label, {})
                if "error" in c:
                    line.append(c["error"])
                elif role in c:
                    line.append(fmt_cell(c[role], len(names) > 1))
                else:
                    line.append("-")
        lines.append("| " + " | ".join(line) + " |")
        for name in row["skipped"]:
            item = f"{row['group']}/{name}"
            if item not in skipped:
                skipped.append(item)
    text = "\n".join(lines) + "\n"
    if skipped:
        text += "\nNot measured (peer missing or failed): " + ", ".join(skipped) + ".\n"
    return text


def fmt_time(ns):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("µs", 1e3)):
        if ns >= scale:
            return f"{ns / scale:.3g} {unit}"
    return f"{ns:.3g} ns"


def details(builds):
    """Every subject of every build: median time, spread, and speed relative to the fastest peer."""
    lines = ["| build | benchmark | subject | kind | median | IQR | min–max | runs | fastest peer ÷ subject |",
             "|---|---|---|---|---|---|---|---|---|"]
    for label, groups in builds:
        for group, subjects in groups.items():
            best = fastest(subjects, "peer")
            for subject, s in subjects.items():
                v = s.values()
                if s.error or not v:
                    lines.append(f"| {label_text(label)} | {group} | {subject} | {kind(subject)} | {s.error or 'no data'} "
                                 "| | | | |")
                    continue
                med = quantile(v, 0.5)
                iqr = (quantile(v, 0.75) - quantile(v, 0.25)) / med * 100
                rel = fmt_ratio(subjects[best].median() / med) if best else "-"
                lines.append(f"| {label_text(label)} | {group} | {subject} | {kind(subject)} | {fmt_time(med)} "
                             f"| {iqr:.1f}% | {fmt_time(min(v))}–{fmt_time(max(v))} | {len(v)} | {rel} |")
    return "\n".join(lines) + "\n"


def context_text(builds):
    out = []
    for label, data in builds:
        c = data.get("context", {})
        runs = OrderedDict()
        for run in data.get("benchmarks", []):
            if run.get("run_type") != "aggregate":
                runs[run.get("run_name") or run["name"]] = runs.get(run.get("run_name") or run["name"], 0) + 1
        reps = max(runs.values()) if runs else 0
        out.append(f"- {label_text(label)}: {c.get('date', '?')}, {c.get('num_cpus', '?')} CPUs at "
                   f"{c.get('mhz_per_cpu', '?')} MHz, load {', '.join(f'{x:.2g}' for x in c.get('load_avg', []))}, "
                   f"{reps} runs per subject")
    return "\n".join(out) + "\n"


def chart(builds, table_rows):
    labels = [label for label, _ in builds]
    colours = ["#8ecae6", "#1d5b85", "#b5838d", "#6d6875"]
    bar_h, gap, left, width = 9, 7, 360, 440
    shown = [r for r in table_rows if any("peer" in c for c in r["builds"].values())]
    values = [v for r in shown for c in r["builds"].values() if "peer" in c for v in c["peer"][1:] if v]
    lo = math.floor(math.log10(min(values + [0.5]))) if values else -1
    hi = math.ceil(math.log10(max(values + [2.0]))) if values else 1
    span = max(hi - lo, 1)

    def x_of(v):
        return left + (math.log10(v) - lo) / span * width

    row_h = len(labels) * bar_h + gap
    height = 64 + len(shown) * row_h + 20
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{left + width + 70}" height="{height}" '
           'font-family="sans-serif" font-size="11">',
           '<text x="4" y="14" font-size="13">vost\'s speed relative to the fastest peer of each benchmark '
           '(log scale; above 1: vost is faster)</text>']
    for n, label in enumerate(labels):
        x = left + n * 120
        out.append(f'<rect x="{x}" y="24" width="10" height="10" fill="{colours[n % len(colours)]}"/>')
        out.append(f'<text x="{x + 14}" y="33">g++ {escape(label_text(label))}</text>')
    out.append(f'<text x="{left + len(labels) * 120}" y="33">whiskers: spread within the quartiles</text>')
    top = 46
    for e in range(lo, hi + 1):
        x = x_of(10.0 ** e)
        out.append(f'<line x1="{x:.1f}" y1="{top - 4}" x2="{x:.1f}" y2="{height - 18}" stroke="#ddd"/>')
        out.append(f'<text x="{x:.1f}" y="{height - 6}" text-anchor="middle">{10.0 ** e:g}</text>')
    one = x_of(1.0)
    y = top
    for row in shown:
        peers = list(OrderedDict.fromkeys(c["peer"][0] for c in row["builds"].values() if "peer" in c))
        name = f"{row['group']} / {row['vost']} vs {' / '.join(peers)}"
        out.append(f'<text x="{left - 6}" y="{y + len(labels) * bar_h / 2 + 4:.1f}" text-anchor="end">'
                   f'{escape(name)}</text>')
        for n, label in enumerate(labels):
            c = row["builds"].get(label, {})
            if "peer" in c:
                _, mid, q1, q3 = c["peer"]
                x0, x1 = sorted((one, x_of(mid)))
                out.append(f'<rect x="{x0:.1f}" y="{y}" width="{max(x1 - x0, 1):.1f}" height="{bar_h - 1}" '
                           f'fill="{colours[n % len(colours)]}"/>')
                if q1 is not None:
                    cy = y + (bar_h - 1) / 2
                    out.append(f'<line x1="{x_of(q1):.1f}" y1="{cy:.1f}" x2="{x_of(q3):.1f}" y2="{cy:.1f}" '
                               'stroke="black"/>')
                out.append(f'<text x="{max(x1, one) + 4:.1f}" y="{y + bar_h - 1}" font-size="9">'
                           f'{fmt_ratio(mid)}</text>')
            y += bar_h
        y += gap
    out.append(f'<line x1="{one:.1f}" y1="{top - 4}" x2="{one:.1f}" y2="{height - 18}" stroke="black"/>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


class Goal(namedtuple("Goal", "groups benchmark vost reference compared measure bound informative text")):
    """One of the project's goals for vost, checked against the measured builds.
    groups: a regex that group names must match whole; the goal holds for each of them, and the
        worst of them is quoted. benchmark: how the table names those groups.
    vost: the vost subject. reference: the subjects it is measured against, "|" between
        alternatives (the fastest, or for "bytes" the smallest, of them counts); "group/subject"
        names a subject of another group. compared: how the table names the reference.
    measure: "speed" (reference time / vost time, at least bound), "bytes" (vost's counter
        "bytes" over the reference's, at most bound) or the name of a counter of vost's subject
        (its median, at least bound; no reference).
    informative: a target to read beside the others, not a promise. text: the goal as the table
        words it, when the default does not say it well."""


def goal(groups, benchmark, vost, reference, compared, measure, bound, informative=False, text=None):
    return Goal(groups, benchmark, vost, reference, compared, measure, bound, informative, text)


KINDS = "(text|binary|image)"
GOALS = [
    goal(rf"inflate_{KINDS}_l[169]", "inflate_{text,binary,image}_l{1,6,9}", "vost_stream_64KiB", "vost",
         "vost (one inflate() call)", "speed", 0.9),
    goal(rf"inflate_{KINDS}_l[169]", "inflate_{text,binary,image}_l{1,6,9}", "vost_stream_64KiB",
         "zlib_stream_64KiB", "zlib_stream_64KiB", "speed", 1.5),
    goal(rf"deflate_{KINDS}_l[169]", "deflate_{text,binary,image}_l{1,6,9}", "vost_stream", "vost",
         "vost (one deflate() call)", "speed", 0.9),
    goal(rf"deflate_{KINDS}_l[169]", "deflate_{text,binary,image}_l{1,6,9}", "vost_stream", "vost",
         "vost (one deflate() call)", "bytes", 1.005, text="bytes ≤ 1.005x (within 0.5%)"),
    goal("gzip_read_256MiB", "gzip_read_256MiB", "vost_64KiB", "zlib_gzread_64KiB", "zlib_gzread_64KiB",
         "speed", 1.5),
    goal("zip_entry_read_96MiB", "zip_entry_read_96MiB", "vost_64KiB", "minizip_64KiB", "minizip_64KiB",
         "speed", 1.0),
    goal(rf"gzip_writer_{KINDS}_l6_8threads", "gzip_writer_{text,binary,image}_l6_8threads", "vost_8_threads",
         "pigz_6_p8", "pigz_6_p8", "speed", 1.0),
    goal(rf"gzip_writer_{KINDS}_l6_8threads", "gzip_writer_{text,binary,image}_l6_8threads", "vost_8_threads",
         "pigz_6_p8", "pigz_6_p8", "bytes", 1.0),
    goal("md5_(64B|4KiB|32MiB)", "md5_{64B,4KiB,32MiB}", "vost", "ref_openssl_evp", "ref_openssl_evp",
         "speed", 1.0),
    goal("sha1_(64B|4KiB|32MiB)", "sha1_{64B,4KiB,32MiB}", "vost", "ref_openssl_evp", "ref_openssl_evp",
         "speed", 1.0),
    goal("sha1_(64B|4KiB|32MiB)", "sha1_{64B,4KiB,32MiB}", "vost_portable", "ref_openssl_evp_no_sha_ext",
         "ref_openssl_evp_no_sha_ext (OpenSSL without its SHA extensions)", "speed", 0.8),
    goal("hash_set_all_32MiB", "hash_set_all_32MiB", "vost_1_thread", "ref_openssl_zlib_in_turn",
         "ref_openssl_zlib_in_turn", "speed", 1.1),
    goal("hash_set_all_32MiB", "hash_set_all_32MiB", "vost_4_threads", "md5_32MiB/vost",
         "md5_32MiB/vost (vost's MD5 alone)", "speed", 1 / 1.1, text="≥ 0.909x (time ≤ 1.1x)"),
    goal("zip_write_96MiB_level[16]", "zip_write_96MiB_level{1,6}", "vost", "libzip|minizip",
         "the faster of libzip / minizip", "speed", 1.0),
    goal("zip_write_96MiB_level[16]", "zip_write_96MiB_level{1,6}", "vost_8_threads", "libzip|minizip",
         "the faster of libzip / minizip", "speed", 5.0),
    goal("zip_write_96MiB_level[16]", "zip_write_96MiB_level{1,6}", "vost", "libzip|minizip",
         "the smaller of libzip / minizip", "bytes", 1.0),
    goal("zip_write_96MiB_level[16]", "zip_write_96MiB_level{1,6}", "vost_8_threads", "libzip|minizip",
         "the smaller of libzip / minizip", "bytes", 1.0),
    goal(rf"deflate_{KINDS}_l[69]", "deflate_{text,binary,image}_l{6,9}", "vost", "libdeflate", "libdeflate",
         "speed", 1.0, informative=True),
    goal(rf"inflate_{KINDS}_l[16]", "inflate_{text,binary,image}_l{1,6}", "vost", "libdeflate|isal",
         "the faster of libdeflate / isal", "speed", 1.0, informative=True),
    goal(rf"gzip_{KINDS}_l[169]", "gzip_{text,binary,image}_l{1,6,9}", "vost_extract", "libdeflate",
         "libdeflate", "speed", 1.05, informative=True),
    goal("png_decode_(screenshot|photo)", "png_decode_{screenshot,photo}", "vost_rgba", "libspng|stb_image|libpng",
         "the fastest of libspng / stb_image / libpng", "speed", 1.2, informative=True),
    goal("png_capture_screenshot_(rgb|rgba)", "png_capture_screenshot_{rgb,rgba}", "vost_fast", "", "-",
         "Mpix/s", 200, informative=True),
]


def goal_text(g):
    factor = f"{g.bound:g}" + ("" if "." in f"{g.bound:g}" else ".0") + "x"
    if g.text:
        text = g.text
    elif g.measure == "speed":
        text = f"≥ {factor}"
    elif g.measure == "bytes":
        text = f"bytes ≤ {factor}"
    else:
        text = f"≥ {g.bound:g} {g.measure}"
    return text + (" (informative)" if g.informative else "")


def goal_value(g, groups, group):
    """The goal's measured value in one group of one build, or None where it was not measured."""
    subjects = groups.get(group, {})
    ours = subjects.get(g.vost)
    if ours is None or ours.error:
        return None
    if g.measure not in ("speed", "bytes"):
        return ours.counter(g.measure)
    references = []
    for name in g.reference.split("|"):
        other_group, _, subject = name.rpartition("/")
        sample = groups.get(other_group or group, {}).get(subject)
        if sample is not None and not sample.error:
            references.append(sample)
    if g.measure == "speed":
        times = [s.median() for s in references if s.median()]
        return min(times) / ours.median() if times and ours.median() else None
    sizes = [s.counter("bytes") for s in references if s.counter("bytes")]
    return ours.counter("bytes") / min(sizes) if sizes and ours.counter("bytes") is not None else None


def goal_met(g, value):
    return value <= g.bound if g.measure == "bytes" else value >= g.bound


def goal_result(g, groups):
    """(worst value, its group, groups measured) of the goal in one build; value None if none was."""
    measured = [(goal_value(g, groups, group), group) for group in groups if re.fullmatch(g.groups, group)]
    measured = [(v, group) for v, group in measured if v is not None]
    if not measured:
        return None, None, 0
    pick = max if g.measure == "bytes" else min
    value, group = pick(measured, key=lambda item: item[0])
    return value, group, len(measured)


def fmt_goal_value(g, value, group, count):
    if value is None:
        return "not measured"
    if g.measure == "speed":
        text = f"{value:.3f}x" if value < 10 else f"{value:.3g}x"
    elif g.measure == "bytes":
        text = f"{value:.4f}x"
    else:
        text = f"{value:.3g} {g.measure}"
    return text + (f" ({group})" if count > 1 else "")


def goals_table(builds):
    """The goals, each with its worst measured value in every build and whether the -O2 build (or
    the first) meets it."""
    labels = [label for label, _ in builds]
    judged = "O2" if "O2" in labels else labels[0]
    head = ["benchmark", "vost subject", "compared with", "goal"] + [f"measured {label_text(l)}" for l in labels]
    head.append(f"met ({label_text(judged)})")
    lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    for g in GOALS:
        line = [g.benchmark, g.vost, g.compared, goal_text(g)]
        met = "-"
        for label, groups in builds:
            value, group, count = goal_result(g, groups)
            line.append(fmt_goal_value(g, value, group, count))
            if label == judged and value is not None:
                met = "yes" if goal_met(g, value) else "no"
        line.append(met)
        lines.append("| " + " | ".join(line) + " |")
    return "\n".join(lines) + "\n"



def compact(raw):
    """The builds as one small JSON file: per subject, its times in ns (one a repetition) and the
    median of each of its counters, or its error."""
    builds = []
    for label, data in raw:
        subjects = []
        for group, members in parse_build(data).items():
            for subject, sample in members.items():
                entry = {"name": f"{group}/{subject}", "order": list(sample.order)}
                if sample.error:
                    entry["error"] = sample.error
                else:
                    entry["ns"] = [float(f"{t:.9g}") for t in sample.values()]
                    if sample.counters:
                        entry["counters"] = {k: float(f"{sample.counter(k):.9g}") for k in sample.counters}
                subjects.append(json.dumps(entry))
        builds.append(f' {{"label": {json.dumps(label)}, "context": {json.dumps(data.get("context", {}))},\n'
                      '  "subjects": [\n   ' + ",\n   ".join(subjects) + "\n  ]}")
    return '{"builds": [\n' + ",\n".join(builds) + "\n]}\n"


def expand(build):
    """Google Benchmark's form of a build written by compact()."""
    runs = []
    for s in build["subjects"]:
        base = {"run_name": s["name"], "run_type": "iteration", "family_index": s["order"][0],
                "per_family_instance_index": s["order"][1], "time_unit": "ns"}
        if "error" in s:
            runs.append(dict(base, error_occurred=True, error_message=s["error"]))
        for n, t in enumerate(s.get("ns", [])):
            runs.append(dict(base, repetition_index=n, real_time=t, **s.get("counters", {})))
    return {"context": build.get("context", {}), "benchmarks": runs}


def replace_block(text, begin_mark, end_mark, block, path):
    begin, end = text.find(begin_mark), text.find(end_mark)
    if begin < 0 or end < begin:
        sys.exit(f"report.py: {path} has no {begin_mark} ... {end_mark} block")
    return text[:begin + len(begin_mark)] + "\n" + block + text[end:]


def update_readme(path, table_text, goals_text):
    with open(path) as f:
        text = f.read()
    text = replace_block(text, TABLE_BEGIN, TABLE_END, table_text, path)
    text = replace_block(text, GOALS_BEGIN, GOALS_END, goals_text, path)
    with open(path, "w") as f:
        f.write(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("inputs", nargs="+")
    parser.add_argument("--table")
    parser.add_argument("--chart")
    parser.add_argument("--json")
    parser.add_argument("--readme")
    parser.add_argument("--order")
    args = parser.parse_args()
    order = []
    if args.order:
        with open(args.order) as f:
            order = [line.strip() for line in f if line.strip()]
    raw = load(args.inputs, order)
    builds = [(label, parse_build(data)) for label, data in raw]
    table_rows = rows(builds)
    main_table = table(builds, table_rows)
    goals = goals_table(builds)
    full = ("# Benchmark results\n\nvost against the fastest peer of each benchmark "
            "(peer time / vost time of the medians: above 1, vost is faster; in brackets the range "
            "the ratio spans within both times' interquartile ranges). Written by bench/report.py.\n\n" + context_text(raw) + "\n" + main_table +
            "\n## Goals\n\nvost's goals beside the measured ratios (speed: peer time / vost time; where a goal covers "
            "several benchmarks, the worst of them, named).\n\n" + goals +
            "\n## Every subject\n\n" + details(builds))
    if args.table:
        with open(args.table, "w") as f:
            f.write(full)
    else:
        sys.stdout.write(main_table)
    if args.chart:
        with open(args.chart, "w") as f:
            f.write(chart(builds, table_rows))
    if args.json:
        with open(args.json, "w") as f:
            f.write(compact(raw))
    if args.readme:
        update_readme(args.readme, main_table, goals)


if __name__ == "__main__":
    main()
