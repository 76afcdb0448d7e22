// What the page says when something fails: one clear message, and the page
// goes idle (it draws nothing while nothing plays). And live input through
// the browser's fake devices.
import assert from "node:assert/strict";
import { cpSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";

import { wasmFiles } from "../node/wasm_files.mjs";
import { assertIdle, launch, openPage, serve } from "./browser.mjs";

let server;

before(async () => {
  server = await serve(wasmFiles.site);
});

after(() => server?.close());

test("a file that is not audio gives one message naming it, and the page goes idle", async () => {
  const browser = await launch();
  try {
    const page = await openPage(browser, server.url);
    await page.setInputFiles("#open-file", { name: "notes.txt", mimeType: "text/plain", buffer: Buffer.from("not audio at all\n") });
    await page.waitForFunction(() => window.morvane.message() !== "");
    assert.equal(await page.evaluate(() => window.morvane.message()), "notes.txt: not an audio file this browser can decode");
    assert.equal(await page.locator("#message").count(), 1);
    await assertIdle(page);
    // The next good file clears it.
    await page.click("#demo");
    assert.equal(await page.evaluate(() => window.morvane.message()), "");
    assert.deepEqual(page.errors, []);
  } finally {
    await browser.close();
  }
});

test("a WAV file with no samples says so", async () => {
  const browser = await launch();
  try {
    const page = await openPage(browser, server.url);
    const header = Buffer.alloc(44);
    header.write("RIFF", 0);
    header.writeUInt32LE(36, 4);
    header.write("WAVEfmt ", 8);
    header.writeUInt32LE(16, 16);
    header.writeUInt16LE(1, 20);
    header.writeUInt16LE(2, 22);
    header.writeUInt32LE(44100, 24);
    header.writeUInt32LE(176400, 28);
    header.writeUInt16LE(4, 32);
    header.writeUInt16LE(16, 34);
    header.write("data", 36);
    await page.setInputFiles("#open-file", { name: "empty.wav", mimeType: "audio/wav", buffer: header });
    await page.waitForFunction(() => window.morvane.message() !== "");
    assert.equal(await page.evaluate(() => window.morvane.message()), "empty.wav: no audio samples in the file");
    await assertIdle(page);
    assert.deepEqual(page.errors, []);
  } finally {
    await browser.close();
  }
});

test("a microphone without permission gives one message", async () => {
  const browser = await launch(["--use-fake-device-for-media-stream", "--deny-permission-prompts"]);
  try {
    const page = await openPage(browser, server.url);
    await page.click("#microphone");
    await page.waitForFunction(() => window.morvane.message() !== "");
    assert.equal(await page.evaluate(() => window.morvane.message()), "microphone: permission denied");
    await assertIdle(page);
    assert.deepEqual(page.errors, []);
  } finally {
    await browser.close();
  }
});

test("no microphone at all gives one message", async () => {
  // Permission given (the prompt accepted), and no device to give.
  const browser = await launch(["--use-fake-ui-for-media-stream"], { noCaptureDevice: true });
  try {
    const page = await openPage(browser, server.url);
    await page.click("#microphone");
    await page.waitForFunction(() => window.morvane.message() !== "");
    assert.equal(await page.evaluate(() => window.morvane.message()), "microphone: no such device");
    assert.deepEqual(page.errors, []);
  } finally {
    await browser.close();
  }
});

test("the fake microphone's sound moves the picture, and space freezes it", async () => {
  const browser = await launch(["--use-fake-device-for-media-stream", "--use-fake-ui-for-media-stream"]);
  try {
    const page = await openPage(browser, server.url);
    await page.click("#microphone");
    await page.waitForFunction(() => window.morvane.source().startsWith("capture: "));
    assert.equal(await page.evaluate(() => window.morvane.message()), "");
    // The fake device beeps: the frame data follows its sound; frozen, it stands still.
    const frameData = () => page.evaluate(() => window.morvane.frameData().join(","));
    const first = await frameData();
    await page.waitForFunction((before) => window.morvane.frameData().join(",") !== before, first);
    assert.equal(await page.textContent("#play"), "Freeze");
    await page.keyboard.press("Space");
    await page.waitForFunction(() => document.getElementById("play").textContent === "Resume");
    const frozen = await frameData();
    await page.waitForTimeout(300);
    assert.equal(await frameData(), frozen);
    await page.keyboard.press("Escape");
    assert.equal(await page.evaluate(() => window.morvane.source()), "");
    assert.deepEqual(page.errors, []);
  } finally {
    await browser.close();
  }
});

test("a page whose analysis.wasm is missing says which file", async () => {
  const site = mkdtempSync(path.join(tmpdir(), "morvane-site-"));
  cpSync(wasmFiles.site, site, { recursive: true });
  rmSync(path.join(site, "analysis.wasm"));
  const incomplete = await serve(site);
  const browser = await launch();
  try {
    const page = browser.context.pages()[0] ?? (await browser.context.newPage());
    const failed = [];
    page.on("response", (response) => {
      if (!response.ok()) failed.push(new URL(response.url()).pathname);
    });
    await page.goto(incomplete.url);
    await page.waitForFunction(() => window.morvane?.message() !== "");
    assert.equal(await page.evaluate(() => window.morvane.message()), "analysis.wasm: cannot be loaded (404 Not Found)");
    assert.deepEqual(failed, ["/analysis.wasm"]);
  } finally {
    await browser.close();
    incomplete.close();
    rmSync(site, { recursive: true, force: true });
  }
});
