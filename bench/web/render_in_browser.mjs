// Render in the page against Render natively, in one run on one machine,
// and the page's main-thread time per frame at 1920x1080.
//
//   node bench/web/render_in_browser.mjs [BENCH_BUILD_DIR] [WASM_BUILD_DIR]
//        (defaults build/bench and build/wasm)
//
// 1. Render alone: the demo piece's frames (frame n of a 60 fps run, from
//    the host's analysis natively and from analysis.wasm in the page), a
//    fresh module, default settings, 1920x1080, FRAMES frames (default
//    1200), each rendered once untimed and then timed, with the FrameData
//    in place beforehand; natively Morvane.svp through bench/web/native_render_times,
//    in the page morvane.wasm through window.morvane.renderTime. The mean
//    per frame of each (one clock reading around all the calls), and their
//    ratio. Both are run REPEAT times (default 5), interleaved, and the
//    fastest kept: other work on a shared machine only ever slows a run.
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
import path from "node:path";

import { launch, openPage, projectRoot, serve } from "../../tests/web/browser/browser.mjs";

const benchBuild = path.resolve(process.argv[2] ?? path.join(projectRoot, "build/bench"));
const wasmBuild = path.resolve(process.argv[3] ?? path.join(projectRoot, "build/wasm"));
const frames = Number(process.env.FRAMES ?? 1200);
const seconds = Number(process.env.SECONDS ?? 10);
const [width, height] = [1920, 1080];

const repeat = Number(process.env.REPEAT ?? 5);
const nativeTime = () =>
  JSON.parse(
    execFileSync(path.join(benchBuild, "bench/web/native_render_times"), [
      path.join(benchBuild, "module/Morvane.svp"), String(width), String(height), String(frames),
    ]),
  ).meanMs;

const site = JSON.parse(readFileSync(path.join(wasmBuild, "morvane-wasm-files.json"), "utf8")).site;
const server = await serve(site);
const browser = await launch();
try {
  const page = await openPage(browser, server.url);
  let nativeMean = Infinity;
  let pageMean = Infinity;
  for (let run = 0; run < repeat; ++run) {
    nativeMean = Math.min(nativeMean, nativeTime());
    pageMean = Math.min(
      pageMean,
      await page.evaluate((options) => window.morvane.renderTime(options), { width, height, frames }),
    );
  }

  // The main thread while the demo plays, by the page's own log and by
  // Chromium's own accounting of its tasks (the Performance domain's
  // TaskDuration: every task the renderer's main thread ran), per display
  // frame; and the same with nothing loaded, per second.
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
  if (page.errors.length > 0) console.log("page errors:", page.errors);
} finally {
  await browser.close();
  server.close();
}
