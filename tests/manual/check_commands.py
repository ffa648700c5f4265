#!/usr/bin/env python3
"""Checks the commands and build paths that the README and the manual show,
as a user types them from the repository's top folder.

- A command line is a line of a code block (indented by four blanks, or fenced
  with no info string or sh, bash, console or shell) whose program is a path
  (`./build/quorhost/quorhost`), a script of the repository or one of the
  tools the pages use (bash, source, cmake, ctest, python3, taskset), after
  any VAR=value assignments. A line ending in a backslash goes on in the next.
- Every path a command line names, and every `build…/` path anywhere on a
  page, must resolve: a path in the repository must exist (a `<placeholder>`
  matches any name); a path in a build folder must exist when that folder is
  one of those checked (--build DIR, or --all-builds: every build folder
  there is), and otherwise the folder must be one that a script of the
  repository makes.
- A command line of the host program whose files all exist is run, and must
  exit with 0.

usage: check_commands.py --root REPO [--build DIR ...] [--all-builds] [PAGE.md ...]
(without pages: README.md and every page of docs/)
"""
import argparse
import glob
import os
import re
import shlex
import subprocess
import sys

SHELL_INFO = {"", "sh", "bash", "console", "shell"}
TOOLS = {"bash", "sh", "source", ".", "cmake", "ctest", "python3", "taskset"}
ASSIGNMENT = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*=")
BUILD_PATH = re.compile(r"(?<![\w/.-])((?:\.\./)?build[\w-]*/[^\s`'\"),;|]*)")
BUILD_FOLDER = re.compile(r"^build(-[\w-]+)?$")
HOST_PROGRAM = re.compile(r"(^|/)quorhost$")


def code_lines(text):
    """The lines of the page's shell code blocks, continuations joined."""
    lines, fence, indented = [], None, False
    previous_blank = True
    for line in text.splitlines():
        stripped = line.strip()
        if fence is not None:
            if stripped.startswith("```"):
                fence = None
            elif fence in SHELL_INFO:
                lines.append(line)
            continue
        if stripped.startswith("```"):
            fence = stripped[3:].strip()
            continue
        if line.startswith("    ") and (indented or previous_blank):
            indented = True
            lines.append(line[4:])
        elif stripped:
            indented = False
        previous_blank = not stripped
    joined, pending = [], ""
    for line in lines:
        if line.rstrip().endswith("\\"):
            pending += line.rstrip()[:-1] + " "
            continue
        joined.append(pending + line)
        pending = ""
    return joined


def command_words(line):
    """The words of a command line from its program on, or None for a line
    that is not a command."""
    line = re.sub(r"\s#\s.*$", "", line)
    try:
        words = shlex.split(line)
    except ValueError:
        return None
    while words and ASSIGNMENT.match(words[0]):
        words = words[1:]
    if not words:
        return None
    program = words[0]
    if program in TOOLS or "/" in program:
        return words
    return None


def looks_like_path(word):
    if word.startswith("-") or "=" in word or "://" in word:
        return False
    return "/" in word or re.search(r"\.(sh|qh|zeb|exe|py|cl|cmake|md)$", word) is not None


def build_folder_of(path):
    parts = path.split("/")
    while parts and parts[0] in ("..", "."):
        parts = parts[1:]
    return parts[0] if parts and BUILD_FOLDER.match(parts[0]) else None


class Checker:
    def __init__(self, root, builds):
        self.root = os.path.abspath(root)
        self.builds = builds
        self.failures = []
        self.commands = 0
        self.ran = 0
        scripts = ""
        for name in sorted(glob.glob(os.path.join(self.root, "scripts", "*.sh"))) + [
            os.path.join(self.root, ".ci", "run")
        ]:
            if os.path.exists(name):
                with open(name, encoding="utf-8") as f:
                    scripts += f.read()
        self.scripts = scripts

    def fail(self, page, message):
        failure = f"{os.path.relpath(page, self.root)}: {message}"
        if failure not in self.failures:
            self.failures.append(failure)

    def candidates(self, page, path):
        """Where the path may be: from the top folder, or from the page's."""
        pattern = re.sub(r"<[^>]*>", "*", path.rstrip(".:"))
        places = [os.path.join(self.root, pattern)]
        page_folder = os.path.dirname(page)
        if page_folder != self.root:
            places.append(os.path.join(page_folder, pattern))
        return places

    def exists(self, page, path):
        return any(glob.glob(place) for place in self.candidates(page, path))

    def resolve(self, page, path):
        folder = build_folder_of(path)
        if folder is None:
            if not self.exists(page, path):
                self.fail(page, f"{path}: no such file or folder")
            return
        if folder in self.builds:
            if not self.exists(page, path):
                self.fail(page, f"{path}: the build does not make it")
        elif not re.search(r"(?<![\w-])" + re.escape(folder) + r"(?![\w-])", self.scripts):
            self.fail(page, f"{path}: no script of the repository makes the folder {folder}")

    def run(self, page, line, words):
        """Runs a line of the host program of a checked build."""
        files = [w for w in words[1:] if looks_like_path(w)]
        if build_folder_of(words[0]) not in self.builds:
            return
        if "<" in line or not all(self.exists(page, w) for w in [words[0]] + files):
            return
        self.ran += 1
        where = self.root if all(glob.glob(os.path.join(self.root, w)) for w in [words[0]] + files) \
            else os.path.dirname(page)
        result = subprocess.run(words, cwd=where, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
        if result.returncode != 0:
            output = result.stdout.decode(errors="replace")[-2000:]
            self.fail(page, f"`{line.strip()}` exited with {result.returncode}:\n{output}")

    def check(self, page):
        with open(page, encoding="utf-8") as f:
            text = f.read()
        for line in code_lines(text):
            words = command_words(line)
            if words is None:
                continue
            self.commands += 1
            for word in words:
                if looks_like_path(word) and not re.fullmatch(r"[\w.-]+", word):
                    self.resolve(page, word)
            if words[0] == "bash" and len(words) > 1 and looks_like_path(words[1]):
                pass  # a script is resolved above, not run: it may build or test for minutes
            elif HOST_PROGRAM.search(words[0]):
                self.run(page, line, words)
        for path in BUILD_PATH.findall(text):
            self.resolve(page, path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--build", action="append", default=[])
    parser.add_argument("--all-builds", action="store_true")
    parser.add_argument("pages", nargs="*")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    builds = {os.path.relpath(os.path.abspath(b), root) for b in args.build}
    if args.all_builds:
        builds |= {n for n in os.listdir(root) if BUILD_FOLDER.match(n) and os.path.isdir(os.path.join(root, n))}
    pages = args.pages or [os.path.join(root, "README.md")] + sorted(glob.glob(os.path.join(root, "docs", "*.md")))
    checker = Checker(root, builds)
    for page in pages:
        checker.check(os.path.abspath(page))
    for failure in checker.failures:
        print(failure)
    checked = ", ".join(sorted(builds)) or "none"
    print(f"{len(pages)} pages, {checker.commands} command lines ({checker.ran} run), "
          f"build folders checked: {checked}; {len(checker.failures)} problems")
    return 1 if checker.failures else 0


if __name__ == "__main__":
    sys.exit(main())
