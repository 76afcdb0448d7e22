#!/usr/bin/env python3
"""Turns the Render, line-walk and host benchmarks' JSON output into the
tables and the plot of docs/performance.md.

    taskset -c 13 build/bench/bench/morvane_bench \\
        --benchmark_filter='Render|Host|LineWalk' --benchmark_min_time=0.1 \\
        --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true \\
        --benchmark_report_aggregates_only=true \\
        --benchmark_out=render.json --benchmark_out_format=json
    bench/render_figures.py render.json docs/images/render-time-per-frame.png

Prints Markdown tables (medians) on standard output and draws the plot with
gnuplot (Debian package gnuplot-nox), run with an argument vector.
"""
import json
import subprocess
import sys
import tempfile

TABLE_SIZES = ["640x480", "1920x1080", "3840x2160"]
SWEEP_SIZES = ["1x1", "8x8", "64x64", "320x240", "640x480", "1280x720", "1920x1080",
               "2560x1440", "3840x2160"]
AUDIO = ["quiet", "loud", "noisy", "strong_bands"]
AUDIO_NAMES = {"quiet": "quiet", "loud": "loud", "noisy": "noisy",
               "strong_bands": "strong bands"}
VARIANTS = ["LiteralCLibrary", "LiteralPortable", "ModuleViaDrawLine", "Module", "Floor"]
WORST = [("DrawRatioMax", "DrawRatio 4294967295"),
         ("BeforeOpenSettings", "before OpenSettings"),
         ("HugeTurn", "ball turned by 10^12 degrees")]


def load(path):
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    medians = {}
    for run in runs:
        if run.get("aggregate_name") != "median":
            continue
        if run.get("error_occurred"):
            sys.exit(f"render_figures: {run['run_name']}: {run.get('error_message')}")
        medians[run["run_name"]] = run
    return medians


def per_frame_us(run):
    return run["per_frame"] * 1e6


def render_run(medians, size, audio, variant):
    """The run of the main tables or, for the sweep's other sizes, of the sweep."""
    name = f"Render/{size}/{audio}/{variant}"
    if name in medians:
        return medians[name]
    return medians[f"RenderSweep/{size}/{audio}/{variant}"]


def kind_table(medians, audio):
    lines = ["| size | literal (C library) | literal (portable) | module (DrawLine only) | "
             "module | floor | C-library literal / module | portable literal / module | "
             "module / floor | pixels per frame |",
             "|---|---|---|---|---|---|---|---|---|---|"]
    for size in TABLE_SIZES:
        t = {v: per_frame_us(render_run(medians, size, audio, v)) for v in VARIANTS}
        pixels = render_run(medians, size, audio, "Module")["pixels"]
        lines.append(
            f"| {size} | {t['LiteralCLibrary']:.0f} | {t['LiteralPortable']:.0f} | "
            f"{t['ModuleViaDrawLine']:.0f} | **{t['Module']:.0f}** | {t['Floor']:.0f} | "
            f"**{t['LiteralCLibrary'] / t['Module']:.2f}** | "
            f"{t['LiteralPortable'] / t['Module']:.2f} | "
            f"**{t['Module'] / t['Floor']:.2f}** | {pixels:.0f} |")
    return "\n".join(lines)


def sweep_table(medians):
    lines = ["| size | " + " | ".join(AUDIO_NAMES[a] for a in AUDIO) + " |",
             "|---|" + "---|" * len(AUDIO)]
    for size in SWEEP_SIZES:
        cells = []
        for audio in AUDIO:
            literal = per_frame_us(render_run(medians, size, audio, "LiteralCLibrary"))
            module = per_frame_us(render_run(medians, size, audio, "Module"))
            floor = per_frame_us(render_run(medians, size, audio, "Floor"))
            cells.append(f"{literal:.0f} / {module:.1f} / {floor:.1f} "
                         f"({literal / module:.1f}, {module / floor:.2f})")
        lines.append(f"| {size} | " + " | ".join(cells) + " |")
    return "\n".join(lines)


def worst_table(medians):
    lines = ["| size | loud frame | " + " | ".join(label for _, label in WORST) + " |",
             "|---|---|" + "---|" * len(WORST)]
    for size in TABLE_SIZES:
        normal = per_frame_us(medians[f"Render/{size}/loud/Module"])
        cells = [f"{per_frame_us(medians[f'Render/{size}/loud_{key}/Module']):.0f}"
                 for key, _ in WORST]
        lines.append(f"| {size} | {normal:.0f} | " + " | ".join(cells) + " |")
    return "\n".join(lines)


def walk_table(medians):
    lines = ["| variant | time per pixel (ns) |", "|---|---|"]
    for variant in ["FrameLines", "DrawLine", "Stores"]:
        run = medians[f"BM_LineWalk/{variant}"]
        lines.append(f"| {variant} | {run['per_pixel'] * 1e9:.2f} |")
    return "\n".join(lines)


def host_table(medians):
    names = ["HostClear/FullFill", "HostClear/FullMemset", "HostClear/BoundingBox",
             "HostClear/RowSpans", "HostTrack/ScanForRowSpans", "HostTrack/Convert",
             "HostTrack/ConvertAndClearRows", "HostTrack/ConvertScanAndClear"]
    columns = [(s, a) for s in TABLE_SIZES[1:] for a in ["quiet", "loud"]]
    lines = ["| strategy | " + " | ".join(f"{s} {a}" for s, a in columns) + " |",
             "|---|" + "---|" * len(columns)]
    for name in names:
        cells = []
        for size, audio in columns:
            run = medians[f"{name}/{size}/{audio}"]
            cells.append(f"{run['real_time'] / 1000.0:.0f}")
        lines.append(f"| {name} | " + " | ".join(cells) + " |")
    return "\n".join(lines)


def megapixels(size):
    width, height = size.split("x")
    return int(width) * int(height) / 1e6


def plot(medians, png):
    styles = [("LiteralCLibrary", "literal (C library)", "lw 2 dt 2 lc rgb '#d95f02'"),
              ("Module", "module", "lw 2 dt 1 lc rgb '#1b9e77'"),
              ("Floor", "floor", "lw 1 dt 3 lc rgb '#7570b3'")]
    with tempfile.NamedTemporaryFile("w", suffix=".dat", delete=False) as data:
        for audio in AUDIO:
            for variant, _, _ in styles:
                data.write(f"# {audio} {variant}\n")
                for size in SWEEP_SIZES:
                    t = per_frame_us(render_run(medians, size, audio, variant))
                    data.write(f"{megapixels(size)} {t}\n")
                data.write("\n\n")
        path = data.name
    panels = []
    for k, audio in enumerate(AUDIO):
        curves = ", ".join(
            f'"{path}" index {len(styles) * k + v} with linespoints {style} title "{label}"'
            for v, (_, label, style) in enumerate(styles))
        panels.append(f'set title "{AUDIO_NAMES[audio]}"\nplot {curves}')
    script = f"""
set terminal pngcairo size 1100,800 font ",10"
set output "{png}"
set logscale xy
set xrange [5e-7:20]
set yrange [5:10000]
set xlabel "buffer size (pixels)"
set xtics ("1x1" 1e-6, "8x8" 6.4e-5, "64x64" 0.004096, "320x240" 0.0768, "1920x1080" 2.0736) rotate by -30
set ylabel "time per frame (microseconds)"
set key top left
set grid
set multiplot layout 2,2 title "Render: time per frame against buffer size"
{chr(10).join(panels)}
unset multiplot
"""
    subprocess.run(["gnuplot"], input=script, text=True, check=True)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: render_figures.py BENCHMARK.json PLOT.png")
    medians = load(sys.argv[1])
    for audio in AUDIO:
        print(f"#### {AUDIO_NAMES[audio]}\n")
        print(kind_table(medians, audio))
        print()
    print(sweep_table(medians))
    print()
    print(worst_table(medians))
    print()
    print(walk_table(medians))
    print()
    print(host_table(medians))
    plot(medians, sys.argv[2])


if __name__ == "__main__":
    main()
