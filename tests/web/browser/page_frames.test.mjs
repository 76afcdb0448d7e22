// Frames in the browser: morvane.wasm in the browser replays the native
// module's recorded frames bit for bit, and the page turns a WAV file into
// exactly the pictures `morvane frames` writes for it.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";

import pngjs from "pngjs";

import { wasmFiles } from "../node/wasm_files.mjs";
import { launch, openPage, serve } from "./browser.mjs";

const recording = process.env.MORVANE_FRAME_RECORDING;
const analysisDir = process.env.MORVANE_ANALYSIS_DIR;
let server;
let browser;

before(async () => {
  server = await serve(wasmFiles.site, {
    "/test": path.resolve(path.dirname(fileURLToPath(import.meta.url)), ".."),
    "/recording": path.dirname(recording),
  });
  browser = await launch();
});

after(async () => {
  await browser?.close();
  server?.close();
});

test("every recorded frame is bit-identical to the native module's in the browser", async () => {
  const page = await openPage(browser, server.url);
  const result = await page.evaluate(async (name) => {
    const { parseRecording, replay } = await import("/test/frame_replay.mjs");
    const { loadMorvaneModule } = await import("/morvane-loader.js");
    const bytes = new Uint8Array(await (await fetch(`/recording/${name}`)).arrayBuffer());
    const module = await loadMorvaneModule(await (await fetch("/morvane.wasm")).arrayBuffer());
    const outcome = replay(module, parseRecording(bytes));
    return { frames: outcome.frames, mismatches: outcome.mismatches.slice(0, 5).map((item) => `${item.name} ${item.frame}`) };
  }, path.basename(recording));
  assert.ok(result.frames > 2000, `only ${result.frames} frames`);
  assert.deepEqual(result.mismatches, []);
  assert.deepEqual(page.errors, []);
});

function pngDigest(file) {
  const image = pngjs.PNG.sync.read(readFileSync(file));
  return createHash("sha256").update(image.data).digest("hex");
}

test("a WAV file gives the pictures of `morvane frames`, frame for frame", async () => {
  const wav = path.join(analysisDir, "stereo-16.wav");
  const work = mkdtempSync(path.join(process.env.MORVANE_WORK_DIR, "wav-frames-"));
  const frames = path.join(work, "frames");
  try {
    execFileSync(process.env.MORVANE_HOST, ["frames", wav, "-o", frames, "--size", "320x240", "--fps", "60", "--quiet"]);
    const expected = readdirSync(frames).sort().map((name) => pngDigest(path.join(frames, name)));
    assert.ok(expected.length > 400, `only ${expected.length} frames`);

    const page = await openPage(browser, server.url);
    await page.setInputFiles("#open-file", wav);
    await page.waitForFunction(() => window.morvane.playing());
    assert.match(await page.evaluate(() => window.morvane.source()), /read as the morvane host reads it/);
    const actual = await page.evaluate(
      (count) => window.morvane.stepFrames({ count, fps: 60, width: 320, height: 240 }),
      expected.length,
    );
    const differing = actual.map((digest, n) => (digest === expected[n] ? -1 : n)).filter((n) => n >= 0);
    assert.deepEqual(differing.slice(0, 5), []);
    assert.deepEqual(page.errors, []);
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
});
