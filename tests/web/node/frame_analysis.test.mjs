// analysis.wasm against the morvane host: for WAV fixtures in several
// encodings and each analysis option, every frame's FrameData is
// byte-identical (tests/web/programs/analysis_reference writes both).
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { parseAnalysisListing } from "../analysis_listing.mjs";
import { importSiteModule, siteFile } from "./wasm_files.mjs";

const { loadFrameAnalysis } = await importSiteModule("analysis-loader.js");
const wasmBytes = readFileSync(siteFile("analysis.wasm"));
const folder = process.env.MORVANE_ANALYSIS_DIR;
const cases = parseAnalysisListing(new Uint8Array(readFileSync(path.join(folder, "analysis.mvan"))));

test("the analysis imports nothing", () => {
  assert.deepEqual(WebAssembly.Module.imports(new WebAssembly.Module(wasmBytes)), []);
});

for (const item of cases) {
  test(`${item.name}: every frame's FrameData equals the host's`, async () => {
    const analysis = await loadFrameAnalysis(wasmBytes);
    const file = readFileSync(path.join(folder, `${item.name}.wav`));
    assert.equal(analysis.wavOpen(file.subarray(0, 4096), file.length), "read");
    assert.equal(analysis.wav.rate, 44100);
    // Read in odd-sized parts, as the page reads a file around the position.
    const { frames, dataOffset, blockAlign } = analysis.wav;
    for (let first = 0; first < frames; first += 9973) {
      const count = Math.min(9973, frames - first);
      const from = dataOffset + first * blockAlign;
      assert.equal(analysis.wavStore(first, file.subarray(from, from + count * blockAlign)), count);
    }
    analysis.configure(item.options);
    const differing = item.frames.filter((frame) => {
      const data = analysis.frameAt(frame.position);
      return Buffer.compare(Buffer.from(data), Buffer.from(frame.data)) !== 0;
    });
    assert.ok(item.frames.length >= 100);
    assert.deepEqual(differing.slice(0, 3).map((frame) => frame.position), []);
  });
}

test("a file that is not WAV, and a WAV in an encoding the reader leaves to the browser", async () => {
  const analysis = await loadFrameAnalysis(wasmBytes);
  const notWav = new TextEncoder().encode("ID3 not a wave file at all");
  assert.equal(analysis.wavOpen(notWav, notWav.length), "not WAV");
  const alaw = Buffer.alloc(44);
  alaw.write("RIFF", 0);
  alaw.writeUInt32LE(36, 4);
  alaw.write("WAVEfmt ", 8);
  alaw.writeUInt32LE(16, 16);
  alaw.writeUInt16LE(6, 20); // A-law
  alaw.writeUInt16LE(1, 22);
  alaw.writeUInt32LE(8000, 24);
  alaw.writeUInt16LE(1, 32);
  alaw.writeUInt16LE(8, 34);
  alaw.write("data", 36);
  assert.equal(analysis.wavOpen(alaw, alaw.length), "unsupported");
});
