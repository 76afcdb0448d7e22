// morvane.wasm against the native module: the descriptor, the exports, and
// every frame of the recorded cases (tests/web/programs/frame_reference).
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";

import { parseRecording, replay } from "../frame_replay.mjs";
import { importSiteModule, siteFile } from "./wasm_files.mjs";

const { loadMorvaneModule } = await importSiteModule("morvane-loader.js");
const wasmBytes = readFileSync(siteFile("morvane.wasm"));

test("the module imports nothing and exports the module and the page's buffers", () => {
  const compiled = new WebAssembly.Module(wasmBytes);
  assert.deepEqual(WebAssembly.Module.imports(compiled), []);
  assert.deepEqual(WebAssembly.Module.exports(compiled).map((item) => item.name).sort(), [
    "MorvaneDigest",
    "MorvaneFrameData",
    "MorvanePresent",
    "MorvaneReservePixels",
    "MorvaneSettingsText",
    "QueryModule",
    "__indirect_function_table",
    "_initialize",
    "memory",
  ]);
});

test("the descriptor reads as the native one", async () => {
  const module = await loadMorvaneModule(wasmBytes);
  assert.equal(module.version, 0);
  assert.equal(module.name, "morvane...");
  assert.equal(module.flags, 7);
  assert.equal(module.exports.QueryModule(), module.exports.QueryModule());
  assert.equal(module.initialize(), undefined);
  assert.equal(module.saveSettings(), 1);
  assert.equal(module.openSettings("[Morvane]\nDrawRatio=9\n"), 1);
});

test("every recorded frame is bit-identical to the native module's", async () => {
  const cases = parseRecording(new Uint8Array(readFileSync(process.env.MORVANE_FRAME_RECORDING)));
  const expectedFrames = cases.reduce((sum, item) => sum + item.frames.length, 0);
  assert.ok(expectedFrames > 2000, `only ${expectedFrames} frames recorded`);
  const result = replay(await loadMorvaneModule(wasmBytes), cases);
  assert.equal(result.frames, expectedFrames);
  assert.deepEqual(result.mismatches.slice(0, 5), []);
});

test("pixels become opaque RGBA bytes and the drawn buffer the background, where they changed", async () => {
  const module = await loadMorvaneModule(wasmBytes);
  const [width, height] = [7, 3]; // four words at a time, then three one by one
  const count = width * height;
  const background = 0xff204060;
  const start = module.reservePixels(count * 8);
  const drawn = () => new Uint32Array(module.memory.buffer, start, count);
  const rgba = () => new Uint8Array(module.memory.buffer, start + count * 4, count * 4);
  const pixel = (index) => [...rgba().subarray(index * 4, index * 4 + 4)];

  drawn().fill(background);
  drawn().set([0x80112233, 0x00445566, 0xff778899, 0x12abcdef, 0x00000000, 0x7f010203, 0xfffefdfc], 7);
  assert.deepEqual(module.present(start, start + count * 4, width, height, background, true), { first: 0, end: 3 });
  assert.deepEqual(
    [7, 8, 9, 10, 11, 12, 13].map(pixel),
    [
      [0x11, 0x22, 0x33], [0x44, 0x55, 0x66], [0x77, 0x88, 0x99], [0xab, 0xcd, 0xef],
      [0, 0, 0], [0x01, 0x02, 0x03], [0xfe, 0xfd, 0xfc],
    ].map((rgb) => [...rgb, 255]),
  );
  assert.deepEqual(pixel(0), [0x20, 0x40, 0x60, 255]);
  assert.deepEqual([...drawn()], Array(count).fill(background));

  // Nothing drawn: nothing changes but the row that showed the drawing.
  rgba().fill(9, 0, 7 * 4); // row 0 was background: left alone
  assert.deepEqual(module.present(start, start + count * 4, width, height, background, false), { first: 1, end: 2 });
  assert.deepEqual(pixel(8), [0x20, 0x40, 0x60, 255]);
  assert.deepEqual(pixel(0), [9, 9, 9, 9]);
  assert.deepEqual(module.present(start, start + count * 4, width, height, background, false), { first: 0, end: 0 });

  // One pixel in the last row's scalar tail.
  drawn()[count - 1] = 0x00010203;
  assert.deepEqual(module.present(start, start + count * 4, width, height, background, false), { first: 2, end: 3 });
  assert.deepEqual(pixel(count - 1), [1, 2, 3, 255]);
});

test("the pixel room grows in place by what a larger request lacks and is reused by a smaller one", async () => {
  const module = await loadMorvaneModule(wasmBytes);
  const page = 65536;
  const base = module.memory.buffer.byteLength;
  const first = module.reservePixels(1000);
  assert.equal(first, base);
  assert.equal(module.reservePixels(65536), first);
  assert.equal(module.memory.buffer.byteLength, base + page);
  assert.equal(module.reservePixels(65537), first);
  assert.equal(module.memory.buffer.byteLength, base + 2 * page); // grown by the page it lacked
  assert.equal(module.reservePixels(10), first);
  assert.equal(module.memory.buffer.byteLength, base + 2 * page);
  assert.throws(() => module.reservePixels(0xffffffff), RangeError);
  assert.equal(module.reservePixels(65537), first); // a refused request leaves the room as it was
});

// Picture sizes one after another, as a window dragged, maximised and
// restored at device pixel ratios 1 to 3 asks for them, up to 8192 wide: the
// memory never holds more than the largest size's two buffers, and every
// address reads as a positive number.
const sizeSequences = {
  "growing a pixel at a time from 1280x720 at ratio 2": Array.from({ length: 400 }, (_, i) => [2560 + 2 * i, 1440 + 2 * i]),
  "shrinking from 8192x4608": Array.from({ length: 60 }, (_, i) => [8192 - 128 * i, 4608 - 72 * i]),
  "alternating small and the largest": Array.from({ length: 20 }, (_, i) => (i % 2 ? [8192, 8192] : [390, 844])),
  "8192 wide and one high, then one wide and 8192 high": [[8192, 1], [1, 8192], [8192, 1]],
};

for (const [name, sizes] of Object.entries(sizeSequences)) {
  test(`pixel room: ${name}`, async () => {
    const module = await loadMorvaneModule(wasmBytes);
    const base = module.memory.buffer.byteLength;
    let largest = 0;
    for (const [width, height] of sizes) {
      const bytes = width * height * 8;
      largest = Math.max(largest, bytes);
      const start = module.reservePixels(bytes);
      assert.ok(start > 0 && start + bytes <= module.memory.buffer.byteLength);
      assert.ok(module.memory.buffer.byteLength <= base + Math.ceil(largest / 65536) * 65536);
    }
  });
}
