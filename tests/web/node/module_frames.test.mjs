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

test("reserved pixel room is reused while it fits and grows past it", async () => {
  const module = await loadMorvaneModule(wasmBytes);
  const first = module.reservePixels(1000);
  assert.equal(module.reservePixels(65536), first);
  const larger = module.reservePixels(65537);
  assert.ok(larger >= first + 65536);
  assert.ok(module.memory.buffer.byteLength >= larger + 65537);
  assert.throws(() => module.reservePixels(0xffffffff), RangeError);
});
