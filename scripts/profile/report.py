"""Where a test run's time went, from what ci-profile.sh recorded.

Usage: python3 report.py PROFILE-DIR

Reads PROFILE-DIR/calls.tsv (one line per timed call: start, end, kind,
status, working folder, command) and the ctest logs in PROFILE-DIR/ctest-logs,
and prints per stage the configure, build and test time; per build the compile
and link time by target and what the heaviest headers cost; per test program
the tests' own time against the time spent starting its processes.
"""
import collections
import os
import re
import subprocess
import sys
import tempfile
import time

HEAVY_HEADERS = ("CL/opencl.hpp", "gtest/gtest.h")


def read_calls(path):
    calls = []
    with open(path) as f:
        for line in f:
            parts = line.rstrip("\n").split("\t", 5)
            if len(parts) != 6:
                continue
            start, end, kind, status, cwd, command = parts
            calls.append(dict(start=float(start), end=float(end), kind=kind,
                              status=int(status), cwd=cwd, args=command.split()))
    return calls


def build_root(path):
    """The build folder holding path (the folder with CMakeCache.txt), or None."""
    path = os.path.abspath(path)
    while path != os.path.dirname(path):
        if os.path.isfile(os.path.join(path, "CMakeCache.txt")):
            return path
        path = os.path.dirname(path)
    return None


def short(path, source_root):
    if path is None:
        return "googletest (temporary build)"
    return os.path.relpath(path, source_root)


def arg_after(args, flag):
    for i, a in enumerate(args[:-1]):
        if a == flag:
            return args[i + 1]
    return None


def cmake_step(call):
    a = call["args"][1:]
    if "--build" in a:
        return "build", arg_after(a, "--build")
    if "--install" in a:
        return "install", arg_after(a, "--install")
    if "-B" in a:
        return "configure", arg_after(a, "-B")
    return "other", call["cwd"]


def output_of(args):
    return arg_after(args, "-o") or ""


def target_of(output):
    m = re.search(r"CMakeFiles/([^/]+)\.dir/", output)
    return m.group(1) if m else os.path.basename(output)


def seconds(x):
    return f"{x:8.1f}"


def header_costs(root, calls):
    """Seconds one translation unit of this build pays for each heavy header
    alone, and how many of the build's translation units include it."""
    compile_cmd = None
    for c in calls:
        if c["kind"] == "compile" and os.path.isdir(c["cwd"]) and \
                "CMakeScratch" not in c["cwd"] and build_root(c["cwd"]) == root and \
                any(x.endswith(".cpp") for x in c["args"]):
            compile_cmd = c
            break
    if compile_cmd is None:
        return {}
    counts = collections.Counter()
    units = 0
    for dirpath, _, files in os.walk(root):
        for name in files:
            if name.endswith(".cpp.o.d") or name.endswith(".cpp.obj.d"):
                units += 1
                with open(os.path.join(dirpath, name), errors="replace") as f:
                    deps = f.read()
                for h in HEAVY_HEADERS:
                    if h in deps:
                        counts[h] += 1
    result = {}
    args = compile_cmd["args"]
    base, skip = [], False
    for i, a in enumerate(args):
        if skip:
            skip = False
            continue
        if a in ("-o", "-MT", "-MF"):
            skip = True
            continue
        if a in ("-MD", "-c") or a.endswith(".cpp"):
            continue
        base.append(a)
    with tempfile.TemporaryDirectory() as tmp:
        for h in HEAVY_HEADERS:
            src = os.path.join(tmp, "one_header.cpp")
            with open(src, "w") as f:
                f.write(f"#include <{h}>\n")
            best = None
            for _ in range(2):
                t = time.time()
                r = subprocess.run(base + ["-c", src, "-o", os.path.join(tmp, "x.o")],
                                   cwd=compile_cmd["cwd"], capture_output=True)
                if r.returncode != 0:
                    best = None
                    break
                best = min(best or 1e9, time.time() - t)
            if best is not None:
                result[h] = (best, counts[h], units)
    return result


TEST_START = re.compile(r"^\d+/\d+ Test: (.+)$")
TEST_TIME = re.compile(r"^Test time =\s+([\d.]+) sec")
GTEST_TOTAL = re.compile(r"^\[==========\] \d+ tests? from .* ran\. \((\d+) ms total\)")
COMMAND = re.compile(r"^Command: (.*)$")
DIRECTORY = re.compile(r"^Directory: (.*)$")


def program_of(command):
    tokens = re.findall(r'"([^"]*)"', command)
    i = 0
    if tokens and tokens[0].endswith(".sh"):
        i = 3  # wine-run.sh --prefix DIR / i386-run.sh --env FILE
    return os.path.basename(tokens[i]) if i < len(tokens) else "?"


def read_tests(log_dir, source_root):
    tests = []
    for name in sorted(os.listdir(log_dir)):
        cur = None
        with open(os.path.join(log_dir, name), errors="replace") as f:
            for line in f:
                line = line.rstrip("\n")
                m = TEST_START.match(line)
                if m:
                    cur = dict(name=m.group(1), program="?", build="?", inside=None, wall=0.0)
                    continue
                if cur is None:
                    continue
                m = COMMAND.match(line)
                if m:
                    cur["program"] = program_of(m.group(1))
                    continue
                m = DIRECTORY.match(line)
                if m:
                    cur["build"] = short(build_root(m.group(1)), source_root)
                    continue
                m = GTEST_TOTAL.search(line)
                if m:
                    cur["inside"] = int(m.group(1)) / 1000.0
                    continue
                m = TEST_TIME.match(line)
                if m:
                    cur["wall"] = float(m.group(1))
                    tests.append(cur)
                    cur = None
    return tests


def main():
    prof = sys.argv[1]
    source_root = os.path.dirname(os.path.abspath(prof))
    calls = read_calls(os.path.join(prof, "calls.tsv"))
    stages = [c for c in calls if c["kind"].startswith("stage ")]

    print("== Stages (wall seconds): configure, build and test are the cmake and")
    print("   ctest calls of the stage; steps of side-by-side builds overlap")
    print(f"{'stage':<8}{'wall':>9}{'configure':>10}{'build':>9}{'install':>9}{'tests':>9}  status")
    total = 0.0
    for s in stages:
        inside = [c for c in calls if c["kind"] in ("cmake", "ctest")
                  and s["start"] <= c["start"] <= s["end"]]
        sums = collections.Counter()
        for c in inside:
            step = "tests" if c["kind"] == "ctest" else cmake_step(c)[0]
            sums[step] += c["end"] - c["start"]
        wall = s["end"] - s["start"]
        total += wall
        print(f"{s['kind'][6:]:<8}{seconds(wall)}{sums['configure']:10.1f}{sums['build']:9.1f}"
              f"{sums['install']:9.1f}{sums['tests']:9.1f}  {s['status']}")
    print(f"{'all':<8}{seconds(total)}")

    print("\n== Steps by build folder (wall seconds)")
    by_build = collections.defaultdict(collections.Counter)
    for c in calls:
        if c["kind"] == "ctest":
            d = arg_after(c["args"], "--test-dir") or c["cwd"]
            by_build[short(build_root(os.path.join(c["cwd"], d)), source_root)]["tests"] += c["end"] - c["start"]
        elif c["kind"] == "cmake":
            step, d = cmake_step(c)
            if d is None:
                continue
            by_build[short(build_root(os.path.join(c["cwd"], d)), source_root)][step] += c["end"] - c["start"]
    for b, sums in sorted(by_build.items()):
        print(f"  {b:<32} configure {sums['configure']:7.1f}  build {sums['build']:7.1f}"
              f"  install {sums['install']:6.1f}  tests {sums['tests']:7.1f}")

    print("\n== Compiling and linking (processor seconds: the sum of the calls' times)")
    work = collections.defaultdict(lambda: collections.defaultdict(collections.Counter))
    counts = collections.defaultdict(collections.Counter)
    roots = set()
    for c in calls:
        if c["kind"] not in ("compile", "link") or "CMakeScratch" in c["cwd"]:
            continue  # configure's own compiler checks count as configuring
        root = build_root(c["cwd"])
        if root:
            roots.add(root)
        b = short(root, source_root)
        work[b][c["kind"]][target_of(output_of(c["args"]))] += c["end"] - c["start"]
        counts[b][c["kind"]] += 1
    for b in sorted(work):
        comp = sum(work[b]["compile"].values())
        link = sum(work[b]["link"].values())
        print(f"  {b}: {counts[b]['compile']} compiles {comp:.1f} s, {counts[b]['link']} links {link:.1f} s")
        top = collections.Counter()
        for kind in ("compile", "link"):
            for t, v in work[b][kind].items():
                top[(t, kind)] += v
        for (t, kind), v in top.most_common(6):
            print(f"      {v:7.1f} s  {kind:<7} {t}")

    print("\n== Heavy headers: compile seconds of a unit holding only the header (no")
    print("   precompiled header), times the units of the build that include it")
    for root in sorted(roots):
        for h, (cost, n, units) in header_costs(root, calls).items():
            print(f"  {short(root, source_root):<12} {h:<16} {cost:5.2f} s x {n:3d} of {units:3d} units"
                  f" = {cost * n:6.1f} s")

    tests = read_tests(os.path.join(prof, "ctest-logs"), source_root)
    print("\n== Tests by program: ctest's wall time per process against the time")
    print("   GoogleTest measured inside it; the rest is starting and ending the")
    print("   process (loader, OpenCL driver, LLVM, sanitizer runtime, wine)")
    print(f"  {'build':<12}{'program':<40}{'procs':>6}{'wall':>9}{'inside':>9}{'start-up':>9}{'per proc':>9}")
    groups = collections.defaultdict(list)
    for t in tests:
        groups[(t["build"], t["program"])].append(t)
    totals = collections.Counter()
    for (b, p), ts in sorted(groups.items(), key=lambda kv: -sum(t["wall"] for t in kv[1])):
        wall = sum(t["wall"] for t in ts)
        inside = sum(t["inside"] for t in ts if t["inside"] is not None)
        gtest = [t for t in ts if t["inside"] is not None]
        startup = sum(t["wall"] - t["inside"] for t in gtest)
        per = startup / len(gtest) if gtest else 0.0
        totals["wall"] += wall
        totals["inside"] += inside
        totals["startup"] += startup
        totals["procs"] += len(ts)
        print(f"  {b:<12}{p:<40}{len(ts):6d}{wall:9.1f}{inside:9.1f}{startup:9.1f}{per:9.2f}")
    print(f"  {'all':<52}{totals['procs']:6d}{totals['wall']:9.1f}{totals['inside']:9.1f}{totals['startup']:9.1f}")

    print("\n== The slowest tests (wall seconds)")
    for t in sorted(tests, key=lambda t: -t["wall"])[:15]:
        print(f"  {t['wall']:7.1f}  {t['build']:<12} {t['name']}")


if __name__ == "__main__":
    main()
