// The browser harness itself: a test's script for new documents
// (addInitScript) runs once, before the page's own scripts, in every
// document a tab opens, whether the tab comes from the same origin or
// another; and a download is still caught after the tab has changed
// origin. Firefox ESR 140 runs such scripts from the document the tab
// leaves as well (firefox.mjs).
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { wasmFiles } from "../node/wasm_files.mjs";
import { launch, serve } from "./browser.mjs";

let servers;
let browser;

before(async () => {
  servers = [await serve(wasmFiles.site), await serve(wasmFiles.site)];
  browser = await launch();
});

after(async () => {
  await browser?.close();
  for (const server of servers ?? []) server.close();
});

test("a script for new documents runs once in each, from the same origin and from another", async () => {
  const page = await browser.context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.addInitScript(() => {
    window.scriptRuns = (window.scriptRuns ?? 0) + 1;
    window.ranBeforePage = document.head === null;
  });
  const [here, there] = servers.map((server) => new URL("blank/", server.url).href);
  for (const url of [here, here, there, here]) {
    await page.goto(url);
    assert.deepEqual(await page.evaluate(() => [window.scriptRuns, window.ranBeforePage]), [1, true], url);
  }
  const [download] = await Promise.all([
    page.waitForEvent("download"),
    page.evaluate(() => {
      const link = document.createElement("a");
      link.href = URL.createObjectURL(new Blob(["kept"]));
      link.download = "kept.txt";
      link.click();
    }),
  ]);
  assert.equal(download.suggestedFilename(), "kept.txt");
  assert.deepEqual(errors, []);
});
