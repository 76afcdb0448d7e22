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
    assert.equal(analysis.readWav(readFileSync(path.join(folder, `${item.name}.wav`))), "read");
    assert.equal(analysis.rate, 44100);
    analysis.configure(item.options);
    const differing = item.frames.filter((frame) => {
      const data = analysis.frame(frame.position);
      return Buffer.compare(Buffer.from(data), Buffer.from(frame.data)) !== 0;
    });
    assert.ok(item.frames.length >= 100);
    assert.deepEqual(differing.slice(0, 3).map((frame) => frame.position), []);
  });
}

test("a file that is not WAV, and a WAV in an encoding the reader leaves to the browser", async () => {
  const analysis = await loadFrameAnalysis(wasmBytes);
  assert.equal(analysis.readWav(new TextEncoder().encode("ID3 not a wave file at all")), "not WAV");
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
  assert.equal(analysis.readWav(alaw), "unsupported");
});
