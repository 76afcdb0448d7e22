#!/usr/bin/env python3
"""Turns the Render and host benchmarks' JSON output into the tables and the
plot of docs/performance.md.

    build/bench/bench/morvane_bench --benchmark_filter='Render|Host' \
        --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
        --benchmark_out=render.json --benchmark_out_format=json
    bench/render_figures.py render.json docs/images/render-time-per-frame.png

Prints Markdown tables (medians) on standard output and draws the plot with
gnuplot (Debian package gnuplot-nox), run with an argument vector.
"""
import json
import subprocess
import sys
import tempfile

SIZES = ["640x480", "1920x1080", "3840x2160"]
AUDIO = ["quiet", "loud", "noisy"]
VARIANTS = ["Literal", "ModuleViaDrawLine", "Module", "Floor"]


def load(path):
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    medians = {}
    for run in runs:
        if run.get("aggregate_name") != "median":
            continue
        name = run["run_name"]
        medians[name] = run
    return medians


def per_frame_us(run):
    return run["per_frame"] * 1e6


def render_table(medians):
    lines = ["| size | audio | literal | module (DrawLine only) | module | floor | "
             "literal / module | module / floor | pixels per frame |",
             "|---|---|---|---|---|---|---|---|---|"]
    for size in SIZES:
        for audio in AUDIO:
            t = {v: per_frame_us(medians[f"Render/{size}/{audio}/{v}"]) for v in VARIANTS}
            pixels = medians[f"Render/{size}/{audio}/Module"]["pixels"]
            lines.append(
                f"| {size} | {audio} | {t['Literal']:.0f} | {t['ModuleViaDrawLine']:.0f} | "
                f"**{t['Module']:.0f}** | {t['Floor']:.0f} | {t['Literal'] / t['Module']:.1f} | "
                f"{t['Module'] / t['Floor']:.2f} | {pixels:.0f} |")
    return "\n".join(lines)


def worst_table(medians):
    lines = ["| size | loud frame | DrawRatio 4294967295 | before OpenSettings |",
             "|---|---|---|---|"]
    for size in SIZES:
        normal = per_frame_us(medians[f"Render/{size}/loud/Module"])
        huge = per_frame_us(medians[f"Render/{size}/loud_DrawRatioMax/Module"])
        loaded = per_frame_us(medians[f"Render/{size}/loud_BeforeOpenSettings/Module"])
        lines.append(f"| {size} | {normal:.0f} | {huge:.0f} | {loaded:.0f} |")
    return "\n".join(lines)


def host_table(medians):
    names = ["HostClear/FullFill", "HostClear/FullMemset", "HostClear/BoundingBox",
             "HostClear/RowSpans", "HostTrack/ScanForRowSpans", "HostTrack/Convert",
             "HostTrack/ConvertAndClearRows", "HostTrack/ConvertScanAndClear"]
    columns = [(s, a) for s in SIZES[1:] for a in ["quiet", "loud"]]
    lines = ["| strategy | " + " | ".join(f"{s} {a}" for s, a in columns) + " |",
             "|---|" + "---|" * len(columns)]
    for name in names:
        cells = []
        for size, audio in columns:
            run = medians[f"{name}/{size}/{audio}"]
            cells.append(f"{run['real_time'] / 1000.0:.0f}")
        lines.append(f"| {name} | " + " | ".join(cells) + " |")
    return "\n".join(lines)


def plot(medians, png):
    megapixels = {"640x480": 0.3072, "1920x1080": 2.0736, "3840x2160": 8.2944}
    with tempfile.NamedTemporaryFile("w", suffix=".dat", delete=False) as data:
        for variant in ["Literal", "Module", "Floor"]:
            for audio in AUDIO:
                data.write(f"# {variant} {audio}\n")
                for size in SIZES:
                    t = per_frame_us(medians[f"Render/{size}/{audio}/{variant}"])
                    data.write(f"{megapixels[size]} {t}\n")
                data.write("\n\n")
        path = data.name
    script = f"""
set terminal pngcairo size 900,600 font ",11"
set output "{png}"
set title "Render: time per frame against buffer size and audio loudness"
set xlabel "buffer size (megapixels: 640x480, 1920x1080, 3840x2160)"
set ylabel "time per frame (microseconds)"
set logscale xy
set xtics ("0.31" 0.3072, "2.07" 2.0736, "8.29" 8.2944)
set key outside right
set grid
plot \\
  "{path}" index 0 with linespoints lw 2 dt 2 lc rgb "#1b9e77" title "literal, quiet", \\
  "{path}" index 1 with linespoints lw 2 dt 2 lc rgb "#d95f02" title "literal, loud", \\
  "{path}" index 2 with linespoints lw 2 dt 2 lc rgb "#7570b3" title "literal, noisy", \\
  "{path}" index 3 with linespoints lw 2 dt 1 lc rgb "#1b9e77" title "module, quiet", \\
  "{path}" index 4 with linespoints lw 2 dt 1 lc rgb "#d95f02" title "module, loud", \\
  "{path}" index 5 with linespoints lw 2 dt 1 lc rgb "#7570b3" title "module, noisy", \\
  "{path}" index 6 with linespoints lw 1 dt 3 lc rgb "#1b9e77" title "floor, quiet", \\
  "{path}" index 7 with linespoints lw 1 dt 3 lc rgb "#d95f02" title "floor, loud", \\
  "{path}" index 8 with linespoints lw 1 dt 3 lc rgb "#7570b3" title "floor, noisy"
"""
    subprocess.run(["gnuplot"], input=script, text=True, check=True)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: render_figures.py BENCHMARK.json PLOT.png")
    medians = load(sys.argv[1])
    print(render_table(medians))
    print()
    print(worst_table(medians))
    print()
    print(host_table(medians))
    plot(medians, sys.argv[2])


if __name__ == "__main__":
    main()
