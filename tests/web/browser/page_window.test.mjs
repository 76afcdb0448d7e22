// Any window: at device pixel ratios 1, 2 and 3, sequences of
// window sizes that grow a little every frame (a corner being dragged),
// shrink, or swing between a phone and the largest picture keep the
// picture drawing at the window's size in device pixels (8192 at most a
// side), the picture goes on changing, and the module's memory holds no
// more than the largest picture's buffers.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { wasmFiles } from "../node/wasm_files.mjs";
import { launch, openPage, serve } from "./browser.mjs";

const MAX_SIDE = 8192;
const PAGE = 65536;
let server;

before(async () => {
  server = await serve(wasmFiles.site);
});

after(() => server?.close());

// Window sizes in CSS pixels, for a screen of `ratio` device pixels a CSS pixel.
const sequences = {
  "growing a little every frame from 1280x720": () => Array.from({ length: 40 }, (_, i) => [1280 + 13 * i, 720 + 7 * i]),
  "shrinking from the largest picture": (ratio) =>
    Array.from({ length: 8 }, (_, i) => [Math.floor(MAX_SIDE / ratio) - 300 * i, Math.floor(4608 / ratio) - 170 * i]),
  "swinging between a phone and the largest picture": (ratio) =>
    Array.from({ length: 6 }, (_, i) => (i % 2 ? [Math.ceil((MAX_SIDE + 40) / ratio), Math.floor(4608 / ratio)] : [390, 844])),
};

// The picture as a 320x180 thumbnail, averaged over its area: enough to
// see it change. A few samples of a picture 8192 wide would most often
// fall between its one-pixel lines and see only the background.
const thumbnail = (page) =>
  page.evaluate(() => {
    const small = new OffscreenCanvas(320, 180);
    const context = small.getContext("2d");
    context.imageSmoothingQuality = "high";
    context.drawImage(document.getElementById("picture"), 0, 0, 320, 180);
    return Array.from(context.getImageData(0, 0, 320, 180).data).join(",");
  });

for (const ratio of [1, 2, 3]) {
  describe(`at device pixel ratio ${ratio}`, () => {
    let browser;
    let page;
    let own; // the module's memory before any picture
    let largest = 0; // the largest picture's buffers so far, in bytes
    before(async () => {
      browser = await launch([], { deviceScaleFactor: ratio });
      page = await openPage(browser, server.url);
      await page.setViewportSize({ width: 1280, height: 720 });
      own = await page.evaluate(() => window.morvane.memoryBytes().module);
      await page.click("#demo");
      await page.waitForFunction(() => window.morvane.calls().drawn > 5, null, { timeout: 20000 });
      largest = 1280 * 720 * ratio * ratio * 8;
    });
    after(() => browser?.close());

    for (const [name, sizesFor] of Object.entries(sequences)) {
      test(name, async () => {
        // From the start of the 20-second demo, playing.
        await page.keyboard.press("Home");
        if (!(await page.evaluate(() => window.morvane.playing()))) await page.keyboard.press("Space");
        for (const [width, height] of sizesFor(ratio)) {
          const expected = [Math.min(width * ratio, MAX_SIDE), Math.min(height * ratio, MAX_SIDE)];
          largest = Math.max(largest, expected[0] * expected[1] * 8);
          const drawn = await page.evaluate(() => window.morvane.calls().drawn);
          await page.setViewportSize({ width, height });
          // A picture drawn at the window's size, after the resize.
          await page.waitForFunction(
            ([size, before]) => window.morvane.calls().drawn > before + 1 && window.morvane.pictureSize().join("x") === size.join("x"),
            [expected, drawn],
            { timeout: 20000 },
          );
          // The module's own memory and the largest picture's buffers, no more.
          assert.equal(await page.evaluate(() => window.morvane.memoryBytes().module), own + Math.ceil(largest / PAGE) * PAGE);
        }
        const first = await thumbnail(page);
        await page.waitForFunction((drawn) => window.morvane.calls().drawn > drawn + 10, await page.evaluate(() => window.morvane.calls().drawn));
        assert.notEqual(await thumbnail(page), first, "the picture stood still");
        assert.equal(await page.evaluate(() => window.morvane.message()), "");
        assert.deepEqual(page.errors, []);
      });
    }
  });
}
