// The overlay for streaming software: ?overlay&file=URL shows the picture
// alone, its background transparent, playing the file from the address.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { after, before, test } from "node:test";

import pngjs from "pngjs";

import { wasmFiles } from "../node/wasm_files.mjs";
import { launch, openPage, serve } from "./browser.mjs";

let server;
let browser;

before(async () => {
  server = await serve(wasmFiles.site, { "/songs": process.env.MORVANE_ANALYSIS_DIR });
  browser = await launch();
});

after(async () => {
  await browser?.close();
  server?.close();
});

test("?overlay plays the file of the address with no controls, on a transparent background", async () => {
  const page = await openPage(browser, `${server.url}?overlay&file=/songs/stereo-16.wav`);
  await page.setViewportSize({ width: 320, height: 240 });
  await page.waitForFunction(() => window.morvane.calls().drawn > 30, null, { timeout: 20000 });
  assert.equal(await page.isVisible("#bar"), false);
  assert.equal(await page.isVisible("#source"), false);
  assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), "rgba(0, 0, 0, 0)");
  const [file] = await Promise.all([page.waitForEvent("download"), page.evaluate(() => document.getElementById("snapshot").click())]);
  const image = pngjs.PNG.sync.read(readFileSync(await file.path()));
  let transparent = 0;
  let opaque = 0;
  for (let i = 3; i < image.data.length; i += 4) {
    if (image.data[i] === 0) transparent += 1;
    else if (image.data[i] === 255) opaque += 1;
  }
  assert.equal(transparent + opaque, image.width * image.height);
  assert.ok(opaque > 200 && transparent > opaque, `${opaque} drawn, ${transparent} transparent`);
  assert.equal(image.data[3], 0); // the corner: background
  assert.deepEqual(page.errors, []);
});

test("?overlay with a file that is not there says so", async () => {
  const page = await openPage(browser, `${server.url}?overlay&file=/songs/missing.wav`);
  await page.waitForFunction(() => window.morvane.message() !== "");
  assert.equal(await page.evaluate(() => window.morvane.message()), "/songs/missing.wav: cannot be loaded (404 Not Found)");
  page.errors = page.errors.filter((text) => !text.includes("404"));
  assert.deepEqual(page.errors, []);
});
