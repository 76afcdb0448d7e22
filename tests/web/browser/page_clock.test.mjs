// The page's module calls, with the default compositor and with
// one that draws as fast as it can (a display faster than 60 Hz): 60 calls
// a second of audio either way, none while paused, a seek that does not
// turn the ball through the skipped time, and the picture at a moment equal
// to `morvane snapshot --at` that moment, pixel for pixel.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import pngjs from "pngjs";

import { wasmFiles } from "../node/wasm_files.mjs";
import { launch, openPage, serve, UNTHROTTLED } from "./browser.mjs";

const wav = path.join(process.env.MORVANE_ANALYSIS_DIR, "stereo-16.wav"); // 8 s, 16-bit, 44.1 kHz
const CALL_SAMPLES = 735; // 44100 / 60
let server;
let work;

before(async () => {
  server = await serve(wasmFiles.site);
  work = mkdtempSync(path.join(process.env.MORVANE_WORK_DIR, "clock-"));
});

after(() => {
  server?.close();
  rmSync(work, { recursive: true, force: true });
});

function rgb(file) {
  const image = pngjs.PNG.sync.read(readFileSync(file));
  const out = Buffer.alloc(image.width * image.height * 3);
  for (let i = 0, o = 0; i < image.data.length; i += 4, o += 3) image.data.copy(out, o, i, i + 3);
  return { width: image.width, height: image.height, pixels: out };
}

function differingPixels(a, b) {
  let count = 0;
  for (let i = 0; i < a.length; i += 3) if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) count += 1;
  return count;
}

async function pageSnapshot(page, name) {
  const [file] = await Promise.all([page.waitForEvent("download"), page.click("#snapshot")]);
  const saved = path.join(work, name);
  await file.saveAs(saved);
  return rgb(saved);
}

async function playWav(page, seconds) {
  await page.setInputFiles("#open-file", wav);
  await page.waitForFunction((at) => window.morvane.position() > at * 44100, seconds, { timeout: 20000 });
  await page.keyboard.press("Space");
  await page.waitForFunction(() => !window.morvane.playing());
}

for (const [compositor, flags] of [["the default compositor", []], ["an unthrottled compositor", UNTHROTTLED]]) {
  describe(`with ${compositor}`, () => {
    let browser;
    before(async () => {
      browser = await launch(flags);
    });
    after(() => browser?.close());

    test("60 calls a second of audio; the picture paused at a moment is `morvane snapshot --at` it", async () => {
      const page = await openPage(browser, server.url);
      await page.setViewportSize({ width: 320, height: 240 });
      await playWav(page, 2.5);
      const position = await page.evaluate(() => window.morvane.position());
      const calls = await page.evaluate(() => window.morvane.calls());
      // Every call from the first to the one due at the position, none besides.
      assert.equal(calls.last, Math.floor(position / CALL_SAMPLES));
      assert.equal(calls.made, calls.last + 1);
      if (flags.length > 0) {
        // A faster display shows pictures more than once.
        assert.ok(calls.displayFrames > calls.drawn, `${calls.displayFrames} display frames, ${calls.drawn} drawn`);
      }
      const shown = await pageSnapshot(page, "page.png");
      assert.deepEqual([shown.width, shown.height], [320, 240]);
      const expected = path.join(work, "host.png");
      execFileSync(process.env.MORVANE_HOST, ["snapshot", wav, "--at", ((calls.last + 0.5) / 60).toFixed(6), "--size", "320x240", "-o", expected, "--quiet"]);
      assert.equal(differingPixels(shown.pixels, rgb(expected).pixels), 0);

      // Paused, nothing is called and nothing moves.
      await page.waitForTimeout(1000);
      assert.deepEqual(await page.evaluate(() => window.morvane.calls()), calls);
      assert.equal(differingPixels((await pageSnapshot(page, "later.png")).pixels, shown.pixels), 0);
      assert.deepEqual(page.errors, []);
    });

    test("a seek makes no calls for the skipped time", async () => {
      const page = await openPage(browser, server.url);
      await page.setViewportSize({ width: 320, height: 240 });
      await playWav(page, 0.5);
      const before = await page.evaluate(() => window.morvane.calls());
      await page.keyboard.press("ArrowRight"); // 5 s on
      await page.keyboard.press("Space");
      await page.waitForFunction((made) => window.morvane.calls().made > made + 10, before.made);
      await page.keyboard.press("Space");
      const position = await page.evaluate(() => window.morvane.position());
      const calls = await page.evaluate(() => window.morvane.calls());
      assert.equal(calls.last, Math.floor(position / CALL_SAMPLES));
      // The calls of the five seconds skipped were never made.
      const skipped = 5 * 60;
      assert.ok(calls.made <= calls.last + 1 - skipped + 2, `${calls.made} calls for call ${calls.last}`);
      assert.deepEqual(page.errors, []);
    });
  });
}
