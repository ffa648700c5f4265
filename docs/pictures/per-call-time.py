#!/usr/bin/env python3
"""Writes per-call-time.svg, the picture of the time of one call against the
size of the waves, from the figures bench_floor measured (per-call-time.tsv
beside this script, written by `bench_floor --picture`), to standard output:

    python3 docs/pictures/per-call-time.py > docs/pictures/per-call-time.svg

One panel per platform of the file, log scales on both axes. The suite checks
that the committed picture is what this script writes from the committed
figures."""
import math
import os
import sys

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "per-call-time.tsv")

# series as the benchmark names them: label, colour, dashed
SERIES = [
    ("QuorCL record", "QuorCL, record filled directly", "#1f5fa8", False),
    ("QuorCL line", "QuorCL, quorhost script line", "#6fa0d8", False),
    ("floor", "hand-written: program, kernel, buffers kept", "#1a1a1a", False),
    ("program kept", "hand-written: program kept only", "#8a8a8a", True),
    ("pyopencl", "pyopencl: kernel and buffers kept", "#c0392b", False),
]

PANEL_W, PANEL_H = 380, 300
LEFT, TOP, GAP = 64, 84, 56
LEGEND_H = 24 * ((len(SERIES) + 1) // 2) + 16


def read_figures(path):
    """{platform: (device, cores, {series: [(floats, seconds)]})}, in file order."""
    panels = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if not line.strip() or line.startswith("#"):
                continue
            platform, device, cores, series, floats, seconds = line.rstrip("\n").split("\t")
            entry = panels.setdefault(platform, (device, cores, {}))
            entry[2].setdefault(series, []).append((int(floats), float(seconds)))
    return panels


def text(x, y, s, size=12, anchor="start", weight="normal", fill="#1a1a1a"):
    s = s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
    return (f'<text x="{x:.1f}" y="{y:.1f}" font-size="{size}" text-anchor="{anchor}" '
            f'font-weight="{weight}" fill="{fill}">{s}</text>')


def size_label(floats):
    for unit, name in ((1 << 20, " M"), (1 << 10, " K")):
        if floats >= unit:
            return f"{floats // unit}{name}"
    return str(floats)


def time_label(seconds):
    for scale, unit in ((1, "s"), (1e-3, "ms"), (1e-6, "µs")):
        if seconds >= scale:
            return f"{seconds / scale:g} {unit}"
    return f"{seconds * 1e9:g} ns"


def panel(x0, y0, platform, device, cores, curves, decades, sizes):
    lo, hi = decades
    smallest, largest = math.log(sizes[0]), math.log(sizes[-1])

    def px(floats):
        return x0 + PANEL_W * (math.log(floats) - smallest) / (largest - smallest)

    def py(seconds):
        return y0 + PANEL_H * (hi - math.log10(seconds)) / (hi - lo)

    parts = [f'<rect x="{x0}" y="{y0}" width="{PANEL_W}" height="{PANEL_H}" fill="#fafafa" stroke="#4a4a4a"/>',
             text(x0 + PANEL_W / 2, y0 - 26, platform, size=13, weight="bold", anchor="middle"),
             text(x0 + PANEL_W / 2, y0 - 10, f"{device}, core {cores}", size=11, anchor="middle",
                  fill="#4a4a4a")]
    for d in range(lo, hi + 1):
        y = py(10.0 ** d)
        parts.append(f'<line x1="{x0}" y1="{y:.1f}" x2="{x0 + PANEL_W}" y2="{y:.1f}" stroke="#dddddd"/>')
        parts.append(text(x0 - 6, y + 4, time_label(10.0 ** d), size=10, anchor="end"))
    for n in sizes[::2]:
        x = px(n)
        parts.append(f'<line x1="{x:.1f}" y1="{y0}" x2="{x:.1f}" y2="{y0 + PANEL_H}" stroke="#eeeeee"/>')
        parts.append(text(x, y0 + PANEL_H + 15, size_label(n), size=10, anchor="middle"))
    parts.append(text(x0 + PANEL_W / 2, y0 + PANEL_H + 32, "floats per wave", size=11, anchor="middle"))
    for name, _, colour, dashed in SERIES:
        points = sorted(curves.get(name, []))
        if not points:
            continue
        path = " ".join(f"{px(n):.1f},{py(s):.1f}" for n, s in points)
        dash = ' stroke-dasharray="6 4"' if dashed else ""
        parts.append(f'<polyline points="{path}" fill="none" stroke="{colour}" stroke-width="1.8"{dash}/>')
        parts += [f'<circle cx="{px(n):.1f}" cy="{py(s):.1f}" r="2.6" fill="{colour}"/>' for n, s in points]
    return parts


def picture():
    panels = read_figures(DATA)
    all_points = [p for _, _, curves in panels.values() for c in curves.values() for p in c]
    sizes = sorted({n for n, _ in all_points})
    decades = (math.floor(math.log10(min(s for _, s in all_points))),
               math.ceil(math.log10(max(s for _, s in all_points))))
    width = LEFT + len(panels) * PANEL_W + (len(panels) - 1) * GAP + 24
    height = TOP + PANEL_H + 48 + LEGEND_H
    parts = [
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
        f'viewBox="0 0 {width} {height}" font-family="DejaVu Sans, Verdana, sans-serif">',
        f'<rect width="{width}" height="{height}" fill="#ffffff"/>',
        text(16, 20, "Time of one call against wave size: two float waves, a += b, copied in and back",
             size=13, weight="bold"),
    ]
    for i, (platform, (device, cores, curves)) in enumerate(panels.items()):
        parts += panel(LEFT + i * (PANEL_W + GAP), TOP, platform, device, cores, curves, decades, sizes)
    legend_y = TOP + PANEL_H + 58
    for i, (_, label, colour, dashed) in enumerate(SERIES):
        x = LEFT + (i % 2) * 400
        y = legend_y + 24 * (i // 2)
        dash = ' stroke-dasharray="6 4"' if dashed else ""
        parts.append(f'<line x1="{x}" y1="{y - 4}" x2="{x + 28}" y2="{y - 4}" stroke="{colour}" '
                     f'stroke-width="1.8"{dash}/>')
        parts.append(text(x + 36, y, label, size=11))
    parts.append("</svg>")
    return "\n".join(parts) + "\n"


if __name__ == "__main__":
    sys.stdout.write(picture())
