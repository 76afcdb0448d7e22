// Render in the page against Render natively, in one run on one machine,
// and the page's main-thread time per frame at 1920x1080.
//
//   node bench/web/render_in_browser.mjs [BENCH_BUILD_DIR] [WASM_BUILD_DIR]
//        (defaults build/bench and build/wasm; PARTS=render or PARTS=main
//        for one part alone)
//
// 1. Render alone: the demo piece's frames (frame n of a 60 fps run, from
//    the host's analysis natively and from analysis.wasm in the page), a
//    fresh module, default settings, 1920x1080, FRAMES frames (default
//    6000: the demo piece's 1200 five times over, the ball turning on),
//    each rendered once untimed and then timed, with the FrameData in
//    place beforehand; natively Morvane.svp through
//    bench/web/native_render_times, in the page morvane.wasm through
//    window.morvane.renderTime. The mean per frame of each (one clock
//    reading around all the calls). Both are run REPEAT times (default 9),
//    interleaved (native, page, native, page, ...), so that a change in
//    the machine's load falls on both; printed: the median of each, their
//    ratio, the median and range of the ratio of each pair, and the CPU
//    model, cores and load average at the start and the end.
// 2. The page's main thread, for SECONDS seconds (default 10) each: with
//    nothing loaded, and while the demo plays in a 1920x1080 and a
//    3840x2160 window. Per display frame, by the page's own log of its
//    frames (analysis, Render, pixel conversion, putImageData: mean,
//    median, 95th percentile, largest, from window.morvane.frameTimes())
//    and by Chromium's own accounting of everything its main thread ran
//    (the DevTools Performance domain's TaskDuration, which also holds
//    the page's timers, the audio element's events, style, layout and
//    painting).
//
// Headless Chromium (Debian's, found as the tests find it), software
// drawing (--disable-gpu). The page's clock is coarsened by the browser
// (0.1 ms steps with jitter), which the means over many frames smooth out.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { cpus, loadavg } from "node:os";
import path from "node:path";

import { launch, openPage, projectRoot, serve } from "../../tests/web/browser/browser.mjs";

const benchBuild = path.resolve(process.argv[2] ?? path.join(projectRoot, "build/bench"));
const wasmBuild = path.resolve(process.argv[3] ?? path.join(projectRoot, "build/wasm"));
const frames = Number(process.env.FRAMES ?? 6000);
const seconds = Number(process.env.SECONDS ?? 10);
const [width, height] = [1920, 1080];

const repeat = Number(process.env.REPEAT ?? 9);
const parts = (process.env.PARTS ?? "render,main").split(",");
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const load = () => loadavg().map((value) => value.toFixed(1)).join(" ");
const nativeTime = () =>
  JSON.parse(
    execFileSync(path.join(benchBuild, "bench/web/native_render_times"), [
      path.join(benchBuild, "module/Morvane.svp"), String(width), String(height), String(frames),
    ]),
  ).meanMs;

// Part 1: Render alone, native and page interleaved.
async function renderAlone(page) {
  console.log(`${cpus()[0].model}, ${cpus().length} cores; load average ${load()} (1, 5, 15 min)`);
  const native = [];
  const inPage = [];
  for (let run = 0; run < repeat; ++run) {
    native.push(nativeTime());
    inPage.push(await page.evaluate((options) => window.morvane.renderTime(options), { width, height, frames }));
  }
  const ratios = native.map((value, run) => inPage[run] / value).sort((a, b) => a - b);
  console.log(`Render at ${width}x${height}, ${frames} frames, ${repeat} interleaved runs of each:`);
  console.log(`  native ${median(native).toFixed(4)} ms, page ${median(inPage).toFixed(4)} ms (medians): ${(median(inPage) / median(native)).toFixed(3)}x native`);
  console.log(`  ratio of each pair: median ${median(ratios).toFixed(3)}, ${ratios[0].toFixed(3)} to ${ratios.at(-1).toFixed(3)}`);
  console.log(`  load average at the end ${load()}`);
}

// Part 2: the main thread while the demo plays, by the page's own log and
// by Chromium's own accounting of its tasks (the Performance domain's
// TaskDuration: every task the renderer's main thread ran), per display
// frame; and the same with nothing loaded, per second.
async function mainThread(browser, page) {
  const cdp = await browser.context.newCDPSession(page);
  await cdp.send("Performance.enable");
  const taskSeconds = async () => (await cdp.send("Performance.getMetrics")).metrics.find((item) => item.name === "TaskDuration").value;
  const idleBefore = await taskSeconds();
  await page.waitForTimeout(seconds * 1000);
  const idlePerSecond = ((await taskSeconds()) - idleBefore) / seconds;
  console.log(`Main thread with nothing loaded: ${(idlePerSecond * 1000).toFixed(2)} ms of tasks a second (Chromium's TaskDuration)`);
  for (const [viewWidth, viewHeight] of [[1920, 1080], [3840, 2160]]) {
    await page.setViewportSize({ width: viewWidth, height: viewHeight });
    await page.click("#demo");
    await page.waitForFunction(() => window.morvane.calls().drawn > 30);
    const before = { tasks: await taskSeconds(), frames: await page.evaluate(() => window.displayFramesAsked) };
    await page.waitForTimeout(seconds * 1000);
    const after = { tasks: await taskSeconds(), frames: await page.evaluate(() => window.displayFramesAsked) };
    const frameTimes = (await page.evaluate(() => window.morvane.frameTimes())).sort((a, b) => a - b);
    const canvasSize = await page.evaluate(() => [document.getElementById("picture").width, document.getElementById("picture").height]);
    const pick = (q) => frameTimes[Math.min(frameTimes.length - 1, Math.floor(q * frameTimes.length))];
    const mean = frameTimes.reduce((sum, value) => sum + value, 0) / frameTimes.length;
    const chromium = ((after.tasks - before.tasks) * 1000) / (after.frames - before.frames);
    console.log(`Main thread per frame in the page at ${canvasSize.join("x")}, while playing`);
    console.log(`  the page's log (${frameTimes.length} frames): mean ${mean.toFixed(2)} ms, median ${pick(0.5).toFixed(2)} ms, 95th percentile ${pick(0.95).toFixed(2)} ms, largest ${frameTimes.at(-1).toFixed(2)} ms`);
    console.log(`  Chromium's TaskDuration (${after.frames - before.frames} display frames asked): ${chromium.toFixed(2)} ms per frame, everything the main thread ran`);
    await page.keyboard.press("Escape");
  }
}

const site = JSON.parse(readFileSync(path.join(wasmBuild, "morvane-wasm-files.json"), "utf8")).site;
const server = await serve(site);
const browser = await launch();
try {
  const page = await openPage(browser, server.url);
  if (parts.includes("render")) await renderAlone(page);
  if (parts.includes("main")) await mainThread(browser, page);
  if (page.errors.length > 0) console.log("page errors:", page.errors);
} finally {
  await browser.close();
  server.close();
}
