// The page for every user: every control reached with Tab and
// worked from the keyboard, visible focus, the controls shown in fullscreen
// while focus is in them, the position slider spoken as m:ss, End and Esc,
// a phone-sized window where the open settings cover no control and close
// by touch and by Esc, and axe-core's checks with no violation.
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { after, before, test } from "node:test";

import { wasmFiles } from "../node/wasm_files.mjs";
import { launch, openPage, serve } from "./browser.mjs";

const axeScript = createRequire(import.meta.url).resolve("axe-core/axe.min.js");
let server;
let browser;

before(async () => {
  server = await serve(wasmFiles.site);
  browser = await launch();
});

after(async () => {
  await browser?.close();
  server?.close();
});

async function axeViolations(page) {
  await page.addScriptTag({ path: axeScript });
  return page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ["violations"] });
    return result.violations.map((item) => `${item.id}: ${item.nodes.map((node) => node.target.join(" ")).join(", ")}`);
  });
}

// The file chooser that `act` opens. The browser is told to hand choosers
// to the test when the test starts waiting for one, and a round trip to the
// page makes sure it was told before `act`.
async function chooserOpenedBy(page, act) {
  const chooser = page.waitForEvent("filechooser");
  await page.evaluate(() => 0);
  await act();
  return chooser;
}

async function tabTo(page, id, most = 40) {
  for (let i = 0; i < most; ++i) {
    await page.keyboard.press("Tab");
    if ((await page.evaluate(() => document.activeElement?.id)) === id) return;
  }
  throw new Error(`Tab never reached #${id}`);
}

test("every control of the bar is reached with Tab, and shows its focus", async () => {
  const page = await openPage(browser, server.url);
  // Tab until every control has had the focus, and no further: past the
  // last one the focus leaves the page (to Firefox's address bar, from
  // where headless Firefox never gives it back).
  const controls = ["open", "demo", "microphone", "tab", "latency", "settings-toggle", "snapshot", "record", "fullscreen"];
  const reached = new Set();
  for (let i = 0; i < 20 && !controls.every((id) => reached.has(id)); ++i) {
    await page.keyboard.press("Tab");
    const focus = await page.evaluate(() => {
      const item = document.activeElement;
      return { id: item.id, outline: getComputedStyle(item).outlineStyle };
    });
    if (focus.id) reached.add(focus.id);
    if (focus.id) assert.notEqual(focus.outline, "none", `#${focus.id} shows no focus`);
  }
  for (const id of controls) assert.ok(reached.has(id), `Tab never reached #${id}`);
  // Open… and Load INI… are buttons that open the file choosers.
  assert.equal(await page.evaluate(() => document.getElementById("open").tagName), "BUTTON");
  await page.focus("#open");
  const chooser = await chooserOpenedBy(page, () => page.keyboard.press("Enter"));
  assert.equal(chooser.isMultiple(), false);
  await page.focus("#settings-toggle");
  await page.keyboard.press("Enter");
  await tabTo(page, "settings-load-button");
  await chooserOpenedBy(page, () => page.keyboard.press(" "));
  assert.deepEqual(page.errors, []);
});

test("the slider speaks m:ss, End goes to the end, Esc leaves no stale values", async () => {
  const page = await openPage(browser, server.url);
  await page.click("#demo");
  // The slider's text follows the position on the next display frame.
  await page.waitForFunction(() => /^0:0[1-9] of 0:20$/.test(document.getElementById("seek").getAttribute("aria-valuetext")));
  await page.keyboard.press("End");
  await page.waitForFunction(() => !window.morvane.playing());
  const end = await page.evaluate(() => window.morvane.position());
  assert.ok(end >= 20 * 44100 - 735, `at ${end} after End`);
  await page.waitForTimeout(300);
  assert.equal(await page.evaluate(() => window.morvane.playing()), false); // not started again
  assert.equal(await page.getAttribute("#seek", "aria-valuetext"), "0:20 of 0:20");
  assert.equal(await page.evaluate(() => window.morvane.message()), ""); // an end, not a stop of the decoder
  await page.keyboard.press("Escape");
  assert.equal(await page.textContent("#time"), "0:00 / 0:00");
  assert.equal(await page.inputValue("#seek"), "0");
  assert.equal(await page.getAttribute("#seek", "aria-valuetext"), "0:00 of 0:00");
  assert.deepEqual(page.errors, []);
});

test("in fullscreen the controls show while focus is inside them", async () => {
  const page = await openPage(browser, server.url);
  await page.keyboard.press("f");
  await page.waitForFunction(() => document.fullscreenElement !== null);
  await tabTo(page, "demo");
  await page.waitForFunction(() => getComputedStyle(document.getElementById("bar")).opacity === "1");
  await page.keyboard.press("f");
  await page.waitForFunction(() => document.fullscreenElement === null);
  assert.deepEqual(page.errors, []);
});

test("on a phone (390x844) the open settings cover no control and close by touch and by Esc", async () => {
  const page = await openPage(browser, server.url);
  await page.setViewportSize({ width: 390, height: 844 });
  await page.click("#settings-toggle");
  assert.equal(await page.isVisible("#settings"), true);
  const covered = await page.evaluate(() =>
    [...document.querySelectorAll("#bar button, #bar input:not([hidden]), #settings button, #settings input:not([hidden])")]
      .filter((item) => item.offsetParent !== null)
      .filter((item) => {
        const box = item.getBoundingClientRect();
        const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
        return !(hit === item || item.contains(hit) || hit?.closest("label")?.contains(item));
      })
      .map((item) => item.id || item.getAttribute("aria-label")),
  );
  assert.deepEqual(covered, []);
  await page.click("#settings-close");
  assert.equal(await page.isVisible("#settings"), false);
  await page.click("#settings-toggle");
  await page.keyboard.press("Escape");
  assert.equal(await page.isVisible("#settings"), false);
  assert.deepEqual(page.errors, []);
});

test("axe-core finds no violation: idle, playing with the settings open, and on a phone", async () => {
  const page = await openPage(browser, server.url);
  assert.deepEqual(await axeViolations(page), []);
  await page.click("#demo");
  await page.click("#settings-toggle");
  assert.deepEqual(await axeViolations(page), []);
  await page.setViewportSize({ width: 390, height: 844 });
  assert.deepEqual(await axeViolations(page), []);
  assert.deepEqual(page.errors, []);
});
