// The overlay for streaming software: ?overlay&file=URL shows the picture
// alone, its background transparent, playing the file from the address;
// ?overlay&input=microphone shows a microphone's sound (the browser's fake
// device here), chosen by &device= when asked.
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

test("?overlay&input=microphone shows the microphone's sound, the one named by &device=", async () => {
  const fake = await launch(["--use-fake-device-for-media-stream", "--use-fake-ui-for-media-stream"]);
  // Captures from the address's device: its name shown, and its sound (the
  // fake device beeps) moving the frame data.
  const capture = async (address) => {
    const page = await openPage(fake, `${server.url}${address}`);
    await page.waitForFunction(() => window.morvane.source().startsWith("capture: ") || window.morvane.message() !== "", null, { timeout: 20000 });
    assert.equal(await page.evaluate(() => window.morvane.message()), "", address);
    assert.equal(await page.isVisible("#bar"), false);
    const first = await page.evaluate(() => window.morvane.frameData().join(","));
    await page.waitForFunction((before) => window.morvane.calls().drawn > 30 && window.morvane.frameData().join(",") !== before, first, { timeout: 20000 });
    assert.deepEqual(page.errors, [], address);
    return page;
  };
  try {
    const page = await capture("?overlay&input=microphone");
    // The browser's own microphones, named once the page has captured: the
    // first chosen by its id and by a part of its name.
    const [device] = await page.evaluate(async () =>
      (await navigator.mediaDevices.enumerateDevices()).filter((item) => item.kind === "audioinput").map((item) => ({ id: item.deviceId, label: item.label })),
    );
    assert.ok(device?.id && device.label, JSON.stringify(device));
    for (const wanted of [device.id, device.label.split(" ").at(-1)]) {
      const named = await capture(`?overlay&input=microphone&device=${encodeURIComponent(wanted)}`);
      assert.equal(await named.evaluate(() => window.morvane.source()), `capture: ${device.label}`, wanted);
    }
    // A device that is not there: the page says so.
    const missing = await openPage(fake, `${server.url}?overlay&input=microphone&device=no-such-device`);
    await missing.waitForFunction(() => window.morvane.message() !== "", null, { timeout: 20000 });
    assert.equal(await missing.evaluate(() => window.morvane.message()), "microphone: no such device");
    assert.deepEqual(missing.errors, []);
  } finally {
    await fake.close();
  }
});
