// The browser side of the web tests: the page served on 127.0.0.1 by
// web/tools/serve.mjs (in the test's own process) and Debian's Chromium
// driven by playwright-core, or, with MORVANE_BROWSER=firefox, Debian's
// Firefox ESR driven by puppeteer-core through WebDriver BiDi (firefox.mjs).
//
// Chromium is found on the PATH (chromium, chromium-browser) or taken from
// MORVANE_CHROMIUM. It runs headless with the flags that keep it off the
// network, in a fresh profile. Every page records what it logs as an error
// (console errors, uncaught exceptions, failed requests); a test ends by
// checking that nothing was.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { chromium } from "playwright-core";

import { startServer } from "../../../web/tools/serve.mjs";
import { findProgram } from "./find_program.mjs";
import { launchFirefox } from "./firefox.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
// The browser the tests run in: Chromium, or Firefox where this is true.
export const inFirefox = process.env.MORVANE_BROWSER === "firefox";
export const projectRoot = path.resolve(here, "../../..");

function findChromium() {
  return findProgram(["chromium", "chromium-browser"], "MORVANE_CHROMIUM", "chromium was not found on the PATH (install it: scripts/setup.sh)");
}

const quietFlags = [
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

// Serves `site` at / and each { prefix: dir } below it, in this process
// (web/tools/serve.mjs): resolves to { url, bytesRead(urlPath), close() }.
// { ranges: false }: a server that serves no byte ranges. An empty page is
// served at /blank/, where firefox.mjs first takes a tab to reach another
// origin.
export function serve(site, mounts = {}, options = {}) {
  return startServer(site, [["/blank", path.join(here, "blank")], ...Object.entries(mounts)], options);
}

// Chromium's flags for a compositor that draws as fast as it can, standing
// in for a display faster than 60 Hz.
export const UNTHROTTLED = ["--disable-frame-rate-limit", "--disable-gpu-vsync"];

// A headless Chromium with a fresh profile; extraArgs for fake devices,
// deviceScaleFactor for a screen of that many device pixels a CSS pixel,
// noCaptureDevice for a browser with no microphone at all (headless
// Chromium has none but its fake one anyway; firefox.mjs). Sound may start
// without a click (a test cannot give the user's gesture that the autoplay
// rules ask for).
export async function launch(extraArgs = [], { deviceScaleFactor = 1, noCaptureDevice = false } = {}) {
  if (inFirefox) return launchFirefox(extraArgs, { deviceScaleFactor, noCaptureDevice });
  const profile = mkdtempSync(path.join(tmpdir(), "morvane-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: findChromium(),
    headless: true,
    args: [...quietFlags, "--autoplay-policy=no-user-gesture-required", ...extraArgs],
    viewport: { width: 960, height: 540 },
    deviceScaleFactor,
    acceptDownloads: true,
  });
  return {
    context,
    profile,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Opens the page and waits until it has started; page.errors collects
// everything it logs as an error.
export async function openPage(browser, url) {
  const page = browser.context.pages()[0] ?? (await browser.context.newPage());
  page.errors = [];
  page.on("console", (entry) => {
    if (entry.type() === "error") page.errors.push(entry.text());
  });
  page.on("pageerror", (error) => page.errors.push(error.message));
  // Counts the display frames the page asks for: none while it is idle.
  await page.addInitScript(() => {
    const ask = window.requestAnimationFrame.bind(window);
    window.displayFramesAsked = 0;
    window.requestAnimationFrame = (callback) => {
      window.displayFramesAsked += 1;
      return ask(callback);
    };
  });
  page.on("requestfailed", (request) => {
    // Loads cancelled on purpose: a song's media load when the song
    // changes, and the reads of a song streamed from an address that the
    // audio element or the page stop (it has read ahead enough, seeks
    // elsewhere, or needs no more of it). Firefox names the last kind a
    // stream closed.
    const aborted = /^(net::ERR_ABORTED|NS_BINDING_ABORTED|NS_BASE_STREAM_CLOSED)$/.test(request.failure()?.errorText ?? "");
    const song = request.url().startsWith("blob:") || /\.(wav|mp3|ogg|flac)$/.test(new URL(request.url()).pathname);
    if (!(aborted && song)) page.errors.push(`${request.url()}: ${request.failure()?.errorText}`);
  });
  await page.goto(url);
  await page.evaluate(() => window.morvane.ready);
  return page;
}

// Checks that the page asks for no display frames: it draws nothing.
export async function assertIdle(page, milliseconds = 500) {
  const before = await page.evaluate(() => window.displayFramesAsked);
  await page.waitForTimeout(milliseconds);
  const after = await page.evaluate(() => window.displayFramesAsked);
  if (after !== before) throw new Error(`the page asked for ${after - before} display frames while idle`);
}
