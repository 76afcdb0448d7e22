// The portable sine, cosine and logarithm, and the frame analysis's FFT, in
// WebAssembly against the native build, bit for bit: each probe
// (tests/windows/programs/math_probe.cpp, tests/web/programs/fft_probe.cpp)
// runs natively and as a WASI program under Node, and the two result files
// must be identical, line for line. Digests of frames or rounded spectrum
// bytes alone could miss a last-bit drift; these files show every one.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { WASI } from "node:wasi";

import { wasmFiles } from "./wasm_files.mjs";

const probes = [
  { name: "math", native: process.env.MORVANE_NATIVE_MATH_PROBE, wasm: wasmFiles.mathProbe, lines: 350000 },
  { name: "fft", native: process.env.MORVANE_NATIVE_FFT_PROBE, wasm: wasmFiles.fftProbe, lines: 150000 },
];

// The imports by their module name, as getImportObject() gives them from
// Node 19.8 on; Debian 12's Node 18 has only wasiImport.
async function runWasi(file, work, output) {
  const wasi = new WASI({ version: "preview1", args: ["probe", `/work/${output}`], preopens: { "/work": work } });
  const imports = { wasi_snapshot_preview1: wasi.wasiImport };
  const instance = await WebAssembly.instantiate(await WebAssembly.compile(readFileSync(file)), imports);
  return wasi.start(instance);
}

for (const probe of probes) {
  test(`${probe.name}: every probed result is bit-identical in wasm and natively`, async () => {
    const work = path.join(process.env.MORVANE_WORK_DIR, probe.name);
    mkdirSync(work, { recursive: true });
    execFileSync(probe.native, [path.join(work, "native.txt")]);
    assert.equal(await runWasi(probe.wasm, work, "wasm.txt"), 0);

    const native = readFileSync(path.join(work, "native.txt"), "utf8").split("\n");
    const wasm = readFileSync(path.join(work, "wasm.txt"), "utf8").split("\n");
    assert.ok(native.length > probe.lines, `only ${native.length} results`);
    assert.equal(wasm.length, native.length);
    const differing = native.filter((line, index) => line !== wasm[index]);
    assert.deepEqual(differing.slice(0, 5), []);
  });
}
