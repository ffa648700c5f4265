#!/usr/bin/env python3
"""Writes memory-flags.svg, the picture of how each memory-flag word moves a
wave into what the kernel gets and back, to standard output:

    python3 docs/pictures/memory-flags.py > docs/pictures/memory-flags.svg

The suite checks that the committed picture is what this script writes."""
import sys

ROW = 74  # height of one word's row
TOP = 58  # where the first row starts, below the titles
WAVE_X, WAVE_W = 196, 104
TARGET_X, TARGET_W = 486, 160
KERNEL_X, KERNEL_W = 680, 84
BOX_H = 50
WIDTH = KERNEL_X + KERNEL_W + 16

# word, its name (lines split by \n), what the kernel gets, the fill of what
# it gets, the label of the way in and of the way back (None: no such way).
ROWS = [
    ("0 or 0x01", "default, read-write", "buffer", "#dbe8f6",
     "copied in", "copied back"),
    ("0x04", "read-only", "buffer", "#dbe8f6",
     "copied in", None),
    ("0x02", "write-only", "buffer", "#dbe8f6",
     None, "copied back"),
    ("0x08", "use-host-memory;\n0x0C: not mapped", "buffer over the wave's memory", "#e4f2dc",
     "same memory", "mapped after the run"),
    ("0x40", "staged transfer", "buffer", "#dbe8f6",
     "staged in", "staged back"),
    ("0x10", "local memory", "local memory of the wave's value in bytes", "#f6ecd2",
     "the size", None),
    ("0x20", "by value", "the wave's bytes as the value", "#f3dde6",
     "its bytes", None),
]


def text(x, y, s, size=12, anchor="start", weight="normal", fill="#1a1a1a", style="normal"):
    s = s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
    return (f'<text x="{x}" y="{y}" font-size="{size}" text-anchor="{anchor}" '
            f'font-weight="{weight}" font-style="{style}" fill="{fill}">{s}</text>')


def box(x, y, w, h, fill, dashed=False):
    dash = ' stroke-dasharray="5 3"' if dashed else ""
    return (f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="6" fill="{fill}" '
            f'stroke="#4a4a4a"{dash}/>')


def arrow(x1, x2, y, label, below=False):
    """A solid arrow from x1 to x2 with its label above (or below) it."""
    head = "end" if x2 > x1 else "start"
    marker = f'marker-{head}="url(#head)"'
    line = f'<line x1="{min(x1, x2)}" y1="{y}" x2="{max(x1, x2)}" y2="{y}" stroke="#1a1a1a" stroke-width="1.6" {marker}/>'
    ly = y + 14 if below else y - 5
    return [line, text((x1 + x2) / 2, ly, label, size=11, anchor="middle")]


def missing(x1, x2, y, label, below=False):
    """A grey dashed line: nothing moves this way."""
    line = (f'<line x1="{x1}" y1="{y}" x2="{x2}" y2="{y}" stroke="#a0a0a0" '
            f'stroke-width="1.2" stroke-dasharray="4 4"/>')
    ly = y + 14 if below else y - 5
    return [line, text((x1 + x2) / 2, ly, label, size=11, anchor="middle", fill="#808080", style="italic")]


def wrapped(x, y, s, width_chars, **style):
    """Text broken into lines of at most width_chars characters, centred on y."""
    lines, line = [], ""
    for word in s.split():
        if line and len(line) + 1 + len(word) > width_chars:
            lines.append(line)
            line = word
        else:
            line = f"{line} {word}".strip()
    lines.append(line)
    first = y - 7 * (len(lines) - 1) + 4
    return [text(x, first + 14 * i, l, **style) for i, l in enumerate(lines)]


def row(i, word, name, gets, fill, into, back):
    y = TOP + i * ROW
    mid = y + BOX_H / 2
    parts = []
    names = name.split("\n")
    top = mid - 3 - 7 * (len(names) - 1)
    parts.append(text(16, top, word, size=13, weight="bold"))
    parts += [text(16, top + 16 + 13 * n, line, size=11, fill="#4a4a4a") for n, line in enumerate(names)]
    parts.append(box(WAVE_X, y, WAVE_W, BOX_H, "#ffffff"))
    parts.append(text(WAVE_X + WAVE_W / 2, mid + 4, "wave", anchor="middle"))
    local_or_value = word in ("0x10", "0x20")
    parts.append(box(TARGET_X, y, TARGET_W, BOX_H, fill, dashed=local_or_value))
    parts += wrapped(TARGET_X + TARGET_W / 2, mid, gets, 24, size=11, anchor="middle")
    parts.append(f'<line x1="{TARGET_X + TARGET_W}" y1="{mid}" x2="{KERNEL_X}" y2="{mid}" '
                 f'stroke="#4a4a4a" stroke-width="1.2"/>')
    left, right = WAVE_X + WAVE_W, TARGET_X
    up, down = y + 15, y + BOX_H - 12
    if word == "0x40":
        sx, sw = 352, 82
        parts.append(box(sx, y + 8, sw, BOX_H - 16, "#eeeeee"))
        parts.append(text(sx + sw / 2, mid + 4, "staging", size=11, anchor="middle"))
        parts += arrow(left, sx, up, "in")
        parts += arrow(sx + sw, right, up, "in")
        parts += arrow(sx, left, down, "back", below=True)
        parts += arrow(right, sx + sw, down, "back", below=True)
    elif word == "0x08":
        # One memory: the buffer is laid over the wave.
        parts.append(f'<line x1="{left}" y1="{up}" x2="{right}" y2="{up}" stroke="#3c7a2a" '
                     f'stroke-width="1.4" stroke-dasharray="2 3"/>')
        parts.append(text((left + right) / 2, up - 5, into, size=11, anchor="middle", fill="#3c7a2a"))
        parts += arrow(right, left, down, back, below=True)
    else:
        parts += (arrow if into else missing)(left, right, up, into or "not copied in")
        parts += (arrow if back else missing)(right, left, down, back or "not copied back", below=True)
    return parts


def picture():
    height = TOP + len(ROWS) * ROW + 6
    parts = [
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{WIDTH}" height="{height}" '
        f'viewBox="0 0 {WIDTH} {height}" font-family="DejaVu Sans, Verdana, sans-serif">',
        '<defs><marker id="head" viewBox="0 0 10 10" refX="9" refY="5" markerWidth="7" '
        'markerHeight="7" orient="auto-start-reverse"><path d="M0,0 L10,5 L0,10 z" fill="#1a1a1a"/>'
        '</marker></defs>',
        f'<rect width="{WIDTH}" height="{height}" fill="#ffffff"/>',
    ]
    # Every other row shaded, under everything else.
    parts += [f'<rect x="0" y="{TOP + i * ROW - 12}" width="{WIDTH}" height="{ROW}" fill="#f4f4f4"/>'
              for i in range(0, len(ROWS), 2)]
    parts += [
        text(16, 22, "Memory-flag word", size=13, weight="bold"),
        text(WAVE_X + WAVE_W / 2, 22, "The wave", size=13, weight="bold", anchor="middle"),
        text((WAVE_X + WAVE_W + TARGET_X) / 2, 22, "before the run →", size=11, anchor="middle"),
        text((WAVE_X + WAVE_W + TARGET_X) / 2, 38, "← after the run", size=11, anchor="middle"),
        text(TARGET_X + TARGET_W / 2, 22, "What the kernel gets", size=13, weight="bold", anchor="middle"),
        box(KERNEL_X, TOP - 4, KERNEL_W, len(ROWS) * ROW - 12, "#fafafa"),
        text(KERNEL_X + KERNEL_W / 2, 22, "Kernel", size=13, weight="bold", anchor="middle"),
        text(KERNEL_X + KERNEL_W / 2, TOP + len(ROWS) * ROW / 2 - 10, "runs", size=12, anchor="middle"),
    ]
    for i, r in enumerate(ROWS):
        parts += row(i, *r)
    parts.append("</svg>")
    return "\n".join(parts) + "\n"


if __name__ == "__main__":
    sys.stdout.write(picture())
