// Where the WebAssembly build put its files (MORVANE_WASM_FILES names its
// morvane-wasm-files.json), and the staged site's modules.
import { readFileSync } from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";

export const wasmFiles = JSON.parse(readFileSync(process.env.MORVANE_WASM_FILES, "utf8"));

export function siteFile(name) {
  return path.join(wasmFiles.site, name);
}

export async function importSiteModule(name) {
  return import(pathToFileURL(siteFile(name)).href);
}
