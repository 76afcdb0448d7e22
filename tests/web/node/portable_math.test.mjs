// The portable sine, cosine and logarithm in WebAssembly against the native
// build, bit for bit: the maths probe (tests/windows/programs/math_probe.cpp)
// runs natively and as a WASI program under Node, and the two result files
// must be identical, line for line.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { WASI } from "node:wasi";

import { wasmFiles } from "./wasm_files.mjs";

test("every probed result is bit-identical in wasm and natively", async () => {
  const work = path.join(process.env.MORVANE_WORK_DIR, "math");
  mkdirSync(work, { recursive: true });
  execFileSync(process.env.MORVANE_NATIVE_MATH_PROBE, [path.join(work, "native.txt")]);

  const wasi = new WASI({ version: "preview1", args: ["math_probe", "/work/wasm.txt"], preopens: { "/work": work } });
  const compiled = await WebAssembly.compile(readFileSync(wasmFiles.mathProbe));
  const instance = await WebAssembly.instantiate(compiled, wasi.getImportObject());
  assert.equal(wasi.start(instance), 0);

  const native = readFileSync(path.join(work, "native.txt"), "utf8").split("\n");
  const wasm = readFileSync(path.join(work, "wasm.txt"), "utf8").split("\n");
  assert.ok(native.length > 350000, `only ${native.length} results`);
  assert.equal(wasm.length, native.length);
  const differing = native.filter((line, index) => line !== wasm[index]);
  assert.deepEqual(differing.slice(0, 5), []);
});
