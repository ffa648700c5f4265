#!/usr/bin/env python3
"""Checks that every picture of the user's manual is what its source makes
now: each docs/pictures/NAME.py writes NAME.svg to standard output, and the
committed NAME.svg must equal it byte for byte. Every NAME.svg needs its
NAME.py, so that no picture is edited by hand.

usage: check_pictures.py PICTURES_FOLDER"""
import os
import subprocess
import sys


def main():
    folder = sys.argv[1]
    names = sorted(os.listdir(folder))
    failures = []
    for name in names:
        stem, ext = os.path.splitext(name)
        if ext == ".svg" and stem + ".py" not in names:
            failures.append(f"{name}: no {stem}.py makes it")
        if ext != ".py":
            continue
        made = subprocess.run([sys.executable, os.path.join(folder, name)], stdout=subprocess.PIPE,
                              check=True).stdout
        try:
            with open(os.path.join(folder, stem + ".svg"), "rb") as f:
                committed = f.read()
        except FileNotFoundError:
            committed = None
        if committed != made:
            failures.append(f"{stem}.svg is not what {name} makes now: "
                            f"python3 {folder}/{name} > {folder}/{stem}.svg")
    for f in failures:
        print(f)
    sources = [n for n in names if n.endswith(".py")]
    print(f"{folder}: {len(sources)} pictures made, {len(failures)} stale or without a source")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
