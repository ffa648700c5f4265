#!/usr/bin/env python3
"""Runs the examples of one page of the user's manual and compares what each
prints with what the page shows.

The convention, on every page of docs/:

- An example is a fenced block with the info string `quorhost`, a script for
  the stand-in host, or `python`, a Python program. Options after `quorhost`
  (```quorhost --strict) are given to the host before the module file. The
  fenced block right after an example (only blank lines between) has the info
  string `output` and shows what the example prints, standard output and
  standard error together, as one stream. Every example must have its
  `output` block, and every `output` block its example.
- The examples of a page run in page order, each in a process of its own, in
  one scratch folder that stands for the page's folder: it holds links to
  every file of the page's folder and sits beside links to every other entry
  of the folder above, so that `LoadText src "kernels/add.cl"` reads
  docs/kernels/add.cl and `"../examples/kernels/add.cl"` the examples', while
  the files an example writes (`SaveWave`, Python's `tofile`) stay in the
  scratch folder for the examples after it and are removed at the end.
  The host reads its script from standard input, and so does the Python
  given with --python (one that has numpy), its program.
- The output must match line for line, with two exceptions for the parts that
  depend on the machine: `…` (U+2026) inside a line matches any text within
  that line, and a line that is nothing but `…` matches any number of whole
  lines, none included. Trailing blanks of lines and blank lines at the end
  are ignored; nothing else is loose.

usage: check_manual.py --host HOST --module MODULE [--python PYTHON] [--emulator A|B|...] PAGE.md
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

LOOSE = "\u2026"
EXAMPLE_KINDS = ("quorhost", "python")


def fenced_blocks(text):
    """(info word, the info's other words, body, line number, whether only
    blank lines separate the block from the one before it) of every fenced
    block, in order."""
    blocks = []
    lines = text.split("\n")
    i = 0
    last_end = None
    while i < len(lines):
        match = re.match(r"^(```+)\s*(\S*)(.*)$", lines[i])
        if not match:
            i += 1
            continue
        fence, info, options, start = match.group(1), match.group(2), match.group(3).split(), i
        body = []
        i += 1
        while i < len(lines) and lines[i].strip() != fence:
            body.append(lines[i])
            i += 1
        adjacent = last_end is not None and all(not l.strip() for l in lines[last_end + 1:start])
        blocks.append((info, options, "\n".join(body), start + 1, adjacent))
        last_end = i
        i += 1
    return blocks


def examples(text, page):
    """(kind, options, program, expected output, line number) of every example
    of the page, in page order."""
    found = []
    blocks = fenced_blocks(text)
    for n, (info, options, body, line, adjacent) in enumerate(blocks):
        if info == "output" and not (n > 0 and blocks[n - 1][0] in EXAMPLE_KINDS and adjacent):
            sys.exit(f"{page}:{line}: an output block without an example right before it")
        if info not in EXAMPLE_KINDS:
            continue
        if options and info != "quorhost":
            sys.exit(f"{page}:{line}: only quorhost examples take options")
        following = blocks[n + 1] if n + 1 < len(blocks) else None
        if following is None or following[0] != "output" or not following[4]:
            sys.exit(f"{page}:{line}: a {info} block without an output block right after it")
        found.append((info, options, body + "\n", following[2], line))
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


def scratch_folder(page_dir, scratch):
    """The page's folder as a folder of links inside scratch, beside links to
    the other entries of the folder above; returns its path."""
    parent, name = os.path.split(page_dir)
    for entry in os.listdir(parent):
        if entry != name:
            os.symlink(os.path.join(parent, entry), os.path.join(scratch, entry))
    folder = os.path.join(scratch, name)
    os.mkdir(folder)
    for entry in os.listdir(page_dir):
        os.symlink(os.path.join(page_dir, entry), os.path.join(folder, entry))
    return folder


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--module", required=True)
    parser.add_argument("--python", default=sys.executable)
    parser.add_argument("--emulator", default="")
    parser.add_argument("page")
    args = parser.parse_args()

    page = os.path.abspath(args.page)
    with open(page, encoding="utf-8") as f:
        found = examples(f.read(), args.page)
    if not found:
        sys.exit(f"{args.page}: no examples")
    emulator = [a for a in args.emulator.split("|") if a]
    host, module = os.path.abspath(args.host), os.path.abspath(args.module)
    failures = 0
    scratch = tempfile.mkdtemp(prefix="quorcl-manual-")
    try:
        folder = scratch_folder(os.path.dirname(page), scratch)
        for kind, options, program, expected, line in found:
            if kind == "quorhost":
                command = emulator + [host] + options + [module]
            else:
                command = [args.python, "-"]
            run = subprocess.run(command, input=program.encode(), stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, cwd=folder)
            printed = normalised(run.stdout.decode("utf-8", "replace"))
            wanted = normalised(expected)
            if pattern(wanted).fullmatch("".join(l + "\n" for l in printed)):
                continue
            failures += 1
            print(f"{args.page}:{line}: the example printed\n" + "\n".join(printed) +
                  "\n--- where the page shows\n" + "\n".join(wanted) + "\n")
    finally:
        shutil.rmtree(scratch)
    print(f"{args.page}: {len(found) - failures} of {len(found)} examples as shown")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
