#!/usr/bin/env python3
"""Runs the maths benchmark (bench/portable_math_bench.cpp) and prints the
tables of docs/performance.md, "Maths": the portable sine, cosine,
SineCosine and logarithm beside glibc's and LLVM libc's, per argument range,
throughput and latency, with the machine, its core count and its load.

    cmake --preset bench && cmake --build --preset bench -j6 --target morvane_math_bench
    bench/math_figures.py                    # pinned to core 7, 7 repetitions
    bench/math_figures.py --cpu 3 --repetitions 9 --json maths.json

The benchmark runs pinned to one core (taskset), its variants interleaved at
random within each repetition, and every figure is the median of the
repetitions. The load average is read before and after the run: the machine
may be shared, and a figure is only worth the load it was measured under.
Exit codes: 0 done; 1 the benchmark failed or reported an error.
"""
import argparse
import json
import os
import platform
import subprocess
import sys
import time

FUNCTIONS = [("Sin", "Sine"), ("Cos", "Cosine"), ("SinCos", "SineCosine"), ("Log", "NaturalLog")]
VARIANTS = ["Glibc", "LlvmLibc", "Portable"]
RANGE_NAMES = {
    "Small": "small, -pi/4 to pi/4",
    "RendererRotation": "renderer: the ball's turn",
    "RendererCurveLatitudes": "renderer: the curves' latitudes (to 4.5e6)",
    "AnalysisTwiddles": "analysis: FFT twiddles, Hann window",
    "Large": "large, -1e6 to 1e6",
    "Huge": "huge, 2^27 to 2^997",
    "NearHalfPiMultiples": "hard: within 8 ulp of k pi/2",
    "RendererSwell": "renderer: the swelling factor",
    "AnalysisSpectrum": "analysis: spectrum magnitudes, 2^-24 to 1",
    "UpTo1000": "(0, 1000]",
    "WholeRange": "2^-1020 to 2^1020",
    "NearOne": "hard: 1 +- 2^-52 to 1 +- 2^-10",
}


def machine():
    model, family, number = platform.processor() or "unknown CPU", "?", "?"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                key, _, value = line.partition(":")
                key, value = key.strip(), value.strip()
                if key == "model name":
                    model = value
                elif key == "cpu family":
                    family = value
                elif key == "model":
                    number = value
                elif not key and model != "unknown CPU":
                    break
    except OSError:
        pass
    return f"{model} (family {family}, model {number})"


def load_average():
    return "%.1f" % os.getloadavg()[0]


# glibc picks its sin, cos and log at start-up by the CPU's features; these
# tunables make it take its code without fused multiply-adds (and AVX), the
# same kind of arithmetic the module's build allows.
NO_FMA = "glibc.cpu.hwcaps=-AVX2,-FMA,-AVX"


def run(bench, cpu, repetitions, min_time, only=None, tunables=None):
    environment = dict(os.environ)
    if tunables:
        environment["GLIBC_TUNABLES"] = tunables
    command = ["taskset", "-c", str(cpu), bench,
               f"--benchmark_repetitions={repetitions}",
               "--benchmark_enable_random_interleaving=true",
               "--benchmark_report_aggregates_only=true",
               f"--benchmark_min_time={min_time}",
               "--benchmark_format=json"]
    if only:
        command.append(f"--benchmark_filter={only}")
    try:
        done = subprocess.run(command, capture_output=True, text=True, check=False,
                              env=environment)
    except OSError as error:
        sys.exit(f"math_figures: cannot run {bench}: {error.strerror}")
    if done.returncode != 0:
        sys.exit(f"math_figures: {bench} failed (exit {done.returncode}): "
                 f"{done.stderr.strip()[-400:]}")
    return json.loads(done.stdout)


def medians(report):
    """run name -> (ns per call, counters) of the median aggregate."""
    figures = {}
    for b in report["benchmarks"]:
        if b.get("error_occurred"):
            sys.exit(f"math_figures: {b['run_name']}: {b.get('error_message')}")
        if b.get("aggregate_name") == "median":
            figures[b["run_name"]] = (1e9 / b["items_per_second"], b)
    return figures


def cell(value):
    return "-" if value is None else ("%.1f" % value if value >= 10 else "%.2f" % value)


def ratio(a, b):
    return "-" if a is None or b is None else "%.2f" % (a / b)


def table(figures, no_fma, function, sets):
    # The logarithm's baseline (SSE2) copy, where the benchmark has it.
    baseline = any(name.startswith(f"{function}/") and "/Baseline/" in name for name in figures)
    extra = " SSE2 copy |" if baseline else ""
    lines = ["| arguments | glibc | glibc, no FMA | LLVM libc | portable |" + extra +
             " portable / glibc | glibc | LLVM libc | portable |" + extra +
             " portable / glibc | fallbacks | glibc misrounded |",
             "| --- |" + " ---: |" * (11 + (2 if baseline else 0))]
    for s in sets:
        row = {}
        for mode in ("Throughput", "Latency"):
            for v in VARIANTS + ["Baseline"]:
                found = figures.get(f"{function}/{s}/{v}/{mode}")
                row[(v, mode)] = found
        ns = {k: (f[0] if f else None) for k, f in row.items()}
        copy = {mode: (" %s |" % cell(ns[("Baseline", mode)]) if baseline else "")
                for mode in ("Throughput", "Latency")}
        portable = row[("Portable", "Throughput")]
        glibc = row[("Glibc", "Throughput")]
        items = 1 << 14
        fallbacks = portable[1].get("fallbacks") if portable else None
        misrounded = glibc[1].get("differing") if glibc else None
        plain = no_fma.get(f"{function}/{s}/Glibc/Throughput")
        lines.append("| %s | %s | %s | %s | %s |%s %s | %s | %s | %s |%s %s | %s | %s |" % (
            RANGE_NAMES.get(s, s),
            cell(ns[("Glibc", "Throughput")]), cell(plain[0] if plain else None),
            cell(ns[("LlvmLibc", "Throughput")]),
            cell(ns[("Portable", "Throughput")]), copy["Throughput"],
            ratio(ns[("Portable", "Throughput")], ns[("Glibc", "Throughput")]),
            cell(ns[("Glibc", "Latency")]), cell(ns[("LlvmLibc", "Latency")]),
            cell(ns[("Portable", "Latency")]), copy["Latency"],
            ratio(ns[("Portable", "Latency")], ns[("Glibc", "Latency")]),
            "-" if fallbacks is None else "%.2f %%" % (100.0 * fallbacks / items),
            "-" if misrounded is None else "%.2f %%" % (100.0 * misrounded / items)))
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bench", default="build/bench/bench/morvane_math_bench")
    parser.add_argument("--cpu", type=int, default=7, help="the core to pin the run to")
    parser.add_argument("--repetitions", type=int, default=7)
    parser.add_argument("--min-time", type=float, default=0.05,
                        help="seconds per repetition of each benchmark")
    parser.add_argument("--json", help="also keep the benchmark's JSON report here")
    args = parser.parse_args()

    before = load_average()
    started = time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime())
    report = run(args.bench, args.cpu, args.repetitions, args.min_time)
    no_fma = medians(run(args.bench, args.cpu, args.repetitions, args.min_time,
                         only="/Glibc/Throughput", tunables=NO_FMA))
    after = load_average()
    if args.json:
        with open(args.json, "w") as f:
            json.dump(report, f, indent=1)
    figures = medians(report)
    has_llvm = any("/LlvmLibc/" in name for name in figures)

    glibc = os.confstr("CS_GNU_LIBC_VERSION") if hasattr(os, "confstr") else "glibc"
    print(f"Machine: {machine()}, {os.cpu_count()} cores; {glibc}; "
          + ("LLVM libc 19 (libllvmlibc-19-dev)" if has_llvm else "LLVM libc not installed")
          + f". Run {started}, pinned to core {args.cpu}, variants interleaved at random, "
          f"medians of {args.repetitions} repetitions; load average {before} before, "
          f"{after} after.\n")
    print("Nanoseconds per call; the first figures are throughput (independent "
          "calls), the next ones latency (each argument depending on the previous "
          "result). glibc, no FMA: glibc's functions as it runs them on a CPU without "
          f"fused multiply-adds (GLIBC_TUNABLES={NO_FMA}, a second run of the glibc "
          "benchmarks). Portable: the module's functions as this CPU runs them "
          "(NaturalLog's AVX copy where the CPU has AVX); SSE2 copy: NaturalLog as it "
          "runs on an x86-64 CPU without AVX. Fallbacks: the portable function's "
          "arguments that take the accurate path; glibc misrounded: its results that "
          "differ from the correctly rounded ones.\n")
    for function, title in FUNCTIONS:
        measured = {name.split("/")[1] for name in figures if name.split("/")[0] == function}
        sets = [s for s in RANGE_NAMES if s in measured] + sorted(measured - set(RANGE_NAMES))
        print(f"#### {title}\n")
        print(table(figures, no_fma, function, sets))
        print()
    accurate = [("sine", figures.get("Sin/Small/Accurate/Throughput")),
                 ("logarithm", figures.get("Log/UpTo1000/Accurate/Throughput"))]
    print("The accurate path alone (what one fallback costs): " + ", ".join(
        f"{name} {cell(found[0])} ns" for name, found in accurate if found)
        + " a call (throughput; small angles, logarithms up to 1000).")


if __name__ == "__main__":
    main()
