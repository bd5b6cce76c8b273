#!/usr/bin/env python3
"""tomeria-render --search on an indexed large book, beside one libxml2 parse of its book.xml.

Builds the engine benchmark's large book (or takes the one kept with --keep), indexes it once
into a fresh cache folder, then times, as separate processes each run: queries of several
kinds on the indexed book (`tomeria-render DESCRIPTOR --search QUERY`, every hit printed), the
same query over two books at once (the large book and the shipped guide), the program's start
alone (`--help`), and `xmllint --noout book.xml` (one libxml2 parse of the same file, with its
own process start). Prints medians of wall and CPU time side by side.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "engine"))
import run_bench as engine_bench  # noqa: E402  the large book is the engine benchmark's

QUERIES = ["книга", "sections", "\"шаблон переменная\"", "каталог -файл", "несуществующееслово"]


def cpu_of(argv, env):
    """Wall and CPU (user + system) of one run, and its printed lines."""
    start = time.perf_counter()
    with open(os.devnull, "wb") as null:
        proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=null, env=env)
        out = proc.stdout.read()
        proc.stdout.close()
        _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code not in (0, 1):
        sys.exit(f"{argv} failed ({code})")
    return elapsed, usage.ru_utime + usage.ru_stime, out.count(b"\n")


def measure(argv, runs, env):
    results = [cpu_of(argv, env) for _ in range(runs)]
    return statistics.median(r[0] for r in results), statistics.median(r[1] for r in results), results[0][2]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build", help="build folder holding tomeria-render and data/")
    parser.add_argument("--runs", type=int, default=11)
    parser.add_argument("--keep", help="folder for the large book (kept and reused when it exists)")
    args, gen_args = parser.parse_known_args()

    build = os.path.abspath(args.build)
    render = os.path.join(build, "tomeria-render")
    work = tempfile.mkdtemp(prefix="tomeria-bench-library-")
    folder = engine_bench.book_folder(build, args.keep, gen_args, work)
    descriptor = os.path.join(folder, "data", "intro.ini")
    guide = os.path.join(build, "data", "data", "intro.ini")
    book_xml = os.path.join(folder, "data", "book.xml")
    env = dict(os.environ, XDG_CACHE_HOME=os.path.join(work, "cache"))

    start = time.perf_counter()
    subprocess.run([render, descriptor, guide, "--search", "книга"], stdout=subprocess.DEVNULL, env=env, check=True)
    first = time.perf_counter() - start

    print(f"book.xml: {os.path.getsize(book_xml) / 1e6:.1f} MB; {args.runs} runs each, medians; "
          f"load average {os.getloadavg()[0]:.1f}")
    print(f"first search, both books indexed: {first:.2f}s (once)")
    print(f"{'':<44} {'wall':>8} {'cpu':>8} {'lines':>7}")
    rows = [("xmllint --noout book.xml (one parse)", ["xmllint", "--noout", book_xml]),
            ("tomeria-render --help (start alone)", [render, "--help"])]
    rows += [(f"--search {q}", [render, descriptor, "--search", q]) for q in QUERIES]
    rows += [(f"two books --search {QUERIES[0]}", [render, descriptor, guide, "--search", QUERIES[0]])]
    parse = None
    for name, argv in rows:
        wall, cpu, lines = measure(argv, args.runs, env)
        parse = parse or wall
        print(f"{name:<44} {wall * 1e3:>6.0f}ms {cpu * 1e3:>6.0f}ms {lines:>7}  {wall / parse:5.2f} x parse")
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
