#!/usr/bin/env python3
"""Runs the examples of one page of the user's manual and compares what each
prints with what the page shows.

The convention, on every page of docs/:

- An example is a fenced block with the info string `quorhost`: a script for
  the stand-in host. The fenced block right after it (only blank lines between)
  has the info string `output` and shows what the script prints, standard
  output and standard error together, as one stream. Every `quorhost` block
  must have its `output` block, and every `output` block its script.
- Each script runs in a process of its own: the host reads it from standard
  input with the folder of the page as its working folder, so that
  `LoadText src "kernels/add.cl"` reads docs/kernels/add.cl.
- The output must match line for line, with two exceptions for the parts that
  depend on the machine: `…` (U+2026) inside a line matches any text within
  that line, and a line that is nothing but `…` matches any number of whole
  lines, none included. Trailing blanks of lines and blank lines at the end
  are ignored; nothing else is loose.

usage: check_manual.py --host HOST --module MODULE [--emulator A|B|...] PAGE.md
"""
import argparse
import os
import re
import subprocess
import sys

LOOSE = "\u2026"


def fenced_blocks(text):
    """(info string, body, line number) of every fenced block, in order, and
    whether only blank lines separate each block from the one before it."""
    blocks = []
    lines = text.split("\n")
    i = 0
    last_end = None
    while i < len(lines):
        match = re.match(r"^(```+)\s*(\S*)\s*$", lines[i])
        if not match:
            i += 1
            continue
        fence, info, start = match.group(1), match.group(2), i
        body = []
        i += 1
        while i < len(lines) and lines[i].strip() != fence:
            body.append(lines[i])
            i += 1
        adjacent = last_end is not None and all(not l.strip() for l in lines[last_end + 1:start])
        blocks.append((info, "\n".join(body), start + 1, adjacent))
        last_end = i
        i += 1
    return blocks


def examples(text, page):
    """(script, expected output, line number) of every example of the page."""
    found = []
    blocks = fenced_blocks(text)
    for n, (info, body, line, adjacent) in enumerate(blocks):
        if info == "output" and not (n > 0 and blocks[n - 1][0] == "quorhost" and adjacent):
            sys.exit(f"{page}:{line}: an output block without a quorhost block right before it")
        if info != "quorhost":
            continue
        following = blocks[n + 1] if n + 1 < len(blocks) else None
        if following is None or following[0] != "output" or not following[3]:
            sys.exit(f"{page}:{line}: a quorhost block without an output block right after it")
        found.append((body + "\n", following[1], line))
    return found


def normalised(text):
    lines = [l.rstrip() for l in text.replace("\r\n", "\n").replace("\r", "\n").split("\n")]
    while lines and not lines[-1]:
        lines.pop()
    return lines


def pattern(expected_lines):
    parts = []
    for line in expected_lines:
        if line == LOOSE:
            parts.append(r"(?:[^\n]*\n)*")
        else:
            parts.append("[^\n]*".join(re.escape(p) for p in line.split(LOOSE)) + "\n")
    return re.compile("".join(parts))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--module", required=True)
    parser.add_argument("--emulator", default="")
    parser.add_argument("page")
    args = parser.parse_args()

    page = os.path.abspath(args.page)
    with open(page, encoding="utf-8") as f:
        found = examples(f.read(), args.page)
    if not found:
        sys.exit(f"{args.page}: no examples")
    command = [a for a in args.emulator.split("|") if a] + [os.path.abspath(args.host),
                                                              os.path.abspath(args.module)]
    failures = 0
    for script, expected, line in found:
        run = subprocess.run(command, input=script.encode(), stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, cwd=os.path.dirname(page))
        printed = normalised(run.stdout.decode("utf-8", "replace"))
        wanted = normalised(expected)
        if pattern(wanted).fullmatch("".join(l + "\n" for l in printed)):
            continue
        failures += 1
        print(f"{args.page}:{line}: the example printed\n" + "\n".join(printed) +
              "\n--- where the page shows\n" + "\n".join(wanted) + "\n")
    print(f"{args.page}: {len(found) - failures} of {len(found)} examples as shown")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
