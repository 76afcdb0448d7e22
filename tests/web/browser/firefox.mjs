// The browser tests in Firefox ESR: Debian's firefox-esr driven by
// puppeteer-core through WebDriver BiDi, behind the part of playwright-core's
// interface that the tests use, so that the same test files run in both
// browsers (browser.mjs picks one by MORVANE_BROWSER).
//
// What BiDi does not offer is done in the page: a download (the page saves
// a file by clicking a link to a Blob) is kept by a script that every page
// runs first, and read back from there. So is a file chooser that the page
// opens (by clicking its file input), which Firefox ESR 140 does not report
// through BiDi at all: the script notes it, if the user has just acted on
// the page (else no browser would open one), and opens no dialog.
//
// Firefox ESR 140 (Debian 12 as released) runs a tab's scripts for new
// documents (BiDi's preload scripts) from the handler of the document the
// tab leaves as well as from the new document's own, when the old handler
// has not gone yet; 153 runs them only from the new document's. Coming
// from a document of another origin, that run fails before the script
// starts: the call's arguments belong to the old document, and the page
// reports "Permission denied to access property "length"" as its error.
// From a document of the same origin the script runs twice. So every such
// script here runs once in a document, and another origin is reached
// through its empty page (browser.mjs serves one) with the scripts taken
// away for that step.
//
// Firefox plays sound only into a sound server (headless Chromium has a
// silent output of its own): each browser gets a PulseAudio server of its
// own with one silent sink, on a socket in its temporary folder.
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";

import puppeteer from "puppeteer-core";

import { findProgram } from "./find_program.mjs";

function findFirefox() {
  return findProgram(["firefox-esr", "firefox"], "MORVANE_FIREFOX", "firefox-esr was not found on the PATH (install it: scripts/setup.sh)");
}

// Firefox's preferences for what the tests ask of Chromium by its flags.
const prefsForFlags = {
  "--use-fake-device-for-media-stream": { "media.navigator.streams.fake": true },
  "--use-fake-ui-for-media-stream": { "media.navigator.permission.disabled": true },
  "--deny-permission-prompts": { "permissions.default.microphone": 2, "permissions.default.camera": 2 },
  // A display faster than 60 Hz: Firefox's refresh driver at 240 a second.
  "--disable-frame-rate-limit": { "layout.frame_rate": 240 },
};

// Keeps each download in the page: { name, bytes (base64) }.
function keepDownloads() {
  window.morvaneDownloads = [];
  const click = HTMLAnchorElement.prototype.click;
  HTMLAnchorElement.prototype.click = function keep() {
    if (!this.download || !this.href.startsWith("blob:")) return click.call(this);
    const name = this.download;
    fetch(this.href)
      .then((response) => response.arrayBuffer())
      .then((buffer) => {
        let text = "";
        const bytes = new Uint8Array(buffer);
        for (let at = 0; at < bytes.length; at += 32768) text += String.fromCharCode(...bytes.subarray(at, at + 32768));
        window.morvaneDownloads.push({ name, bytes: btoa(text) });
      });
  };
}

// Keeps each file chooser the page opens, { multiple }, instead of opening it.
function keepFileChoosers() {
  window.morvaneFileChoosers = [];
  const click = HTMLInputElement.prototype.click;
  HTMLInputElement.prototype.click = function keep() {
    if (this.type !== "file") return click.call(this);
    if (navigator.userActivation.isActive) window.morvaneFileChoosers.push({ multiple: this.multiple });
  };
}

class Download {
  constructor(name, bytes, work) {
    this.name = name;
    this.bytes = bytes;
    this.work = work;
  }

  suggestedFilename() {
    return this.name;
  }

  async saveAs(file) {
    writeFileSync(file, this.bytes);
  }

  async path() {
    const file = path.join(this.work, `download-${Date.now()}-${this.name}`);
    writeFileSync(file, this.bytes);
    return file;
  }
}

// A page with the calls of playwright-core's Page that the tests make.
class Page {
  constructor(page, browser) {
    this.page = page;
    this.browser = browser;
    // Keys by playwright's names; puppeteer calls the space bar " ".
    this.keyboard = { press: (key) => page.keyboard.press(key === "Space" ? " " : key) };
    this.downloadsTaken = 0;
    this.fileChoosersTaken = 0;
    this.newDocumentScripts = []; // { source, identifier } in the order added
  }

  on(event, handler) {
    if (event === "console") this.page.on("console", (message) => handler({ type: () => message.type(), text: () => message.text() }));
    else if (event === "pageerror") this.page.on("pageerror", handler);
    else if (event === "requestfailed") this.page.on("requestfailed", (request) => handler({ url: () => request.url(), failure: () => request.failure() }));
    else if (event === "response") this.page.on("response", (response) => handler({ url: () => response.url(), ok: () => response.ok() }));
    else throw new Error(`firefox.mjs: no page event ${event}`);
  }

  // A script run before the page's own in every new document of the tab,
  // once in each (the header says why).
  async addInitScript(script) {
    const index = this.newDocumentScripts.length;
    const source = `if (!(window.morvaneScriptsRun ??= new Set()).has(${index})) { window.morvaneScriptsRun.add(${index}); (${script})(); }`;
    const { identifier } = await this.page.evaluateOnNewDocument(source);
    this.newDocumentScripts.push({ source, identifier });
  }

  async goto(url) {
    if (new URL(this.page.url()).origin !== new URL(url).origin) {
      for (const script of this.newDocumentScripts) await this.page.removeScriptToEvaluateOnNewDocument(script.identifier);
      await this.page.goto(new URL("/blank/", url).href);
      for (const script of this.newDocumentScripts) script.identifier = (await this.page.evaluateOnNewDocument(script.source)).identifier;
    }
    this.downloadsTaken = 0;
    this.fileChoosersTaken = 0;
    return this.page.goto(url);
  }

  evaluate(fn, arg) {
    return this.page.evaluate(fn, arg);
  }

  // Polled on a timer, not on display frames: the page counts the frames
  // asked for, and BiDi's polling would run in the page's own world.
  waitForFunction(fn, arg, { timeout = 30000 } = {}) {
    return this.page.waitForFunction(fn, { timeout, polling: 50 }, arg);
  }

  waitForTimeout(milliseconds) {
    return new Promise((resolve) => setTimeout(resolve, milliseconds));
  }

  click(selector) {
    return this.page.click(selector);
  }

  focus(selector) {
    return this.page.focus(selector);
  }

  // puppeteer sends the screen's orientation beside the viewport, a command
  // that Firefox ESR 140 (Debian 12 as released) does not know; the
  // viewport's own command is carried out all the same, so the size is
  // awaited in the page instead.
  async setViewportSize({ width, height }) {
    try {
      await this.page.setViewport({ width, height, deviceScaleFactor: this.browser.deviceScaleFactor });
    } catch (error) {
      if (!/unknown command emulation\.setScreenOrientationOverride/.test(error.message)) throw error;
      await this.page.waitForFunction((w, h) => innerWidth === w && innerHeight === h, { polling: 50 }, width, height);
    }
  }

  async setInputFiles(selector, file) {
    let chosen = file;
    if (typeof file !== "string") {
      chosen = path.join(mkdtempSync(path.join(this.browser.profile, "upload-")), file.name);
      writeFileSync(chosen, file.buffer);
    }
    const input = await this.page.$(selector);
    await input.uploadFile(chosen);
  }

  isVisible(selector) {
    return this.page.evaluate((chosen) => {
      const item = document.querySelector(chosen);
      if (!item) return false;
      const box = item.getBoundingClientRect();
      return box.width > 0 && box.height > 0 && getComputedStyle(item).visibility !== "hidden";
    }, selector);
  }

  textContent(selector) {
    return this.page.$eval(selector, (item) => item.textContent);
  }

  inputValue(selector) {
    return this.page.$eval(selector, (item) => item.value);
  }

  getAttribute(selector, name) {
    return this.page.$eval(selector, (item, attribute) => item.getAttribute(attribute), name);
  }

  isChecked(selector) {
    return this.page.$eval(selector, (item) => item.checked);
  }

  // As a user types it: focus, the old text replaced, an input event.
  fill(selector, value) {
    return this.page.$eval(
      selector,
      (item, text) => {
        item.focus();
        item.value = text;
        item.dispatchEvent(new Event("input", { bubbles: true }));
        item.dispatchEvent(new Event("change", { bubbles: true }));
      },
      value,
    );
  }

  locator(selector) {
    return { count: () => this.page.$$eval(selector, (items) => items.length) };
  }

  addScriptTag(options) {
    return this.page.addScriptTag(options);
  }

  screenshot(options) {
    return this.page.screenshot(options);
  }

  // A download, or a file chooser ({ isMultiple() }) that the page opens.
  async waitForEvent(event, { timeout = 30000 } = {}) {
    if (event === "filechooser") {
      const index = this.fileChoosersTaken;
      this.fileChoosersTaken += 1;
      const handle = await this.page.waitForFunction((at) => window.morvaneFileChoosers?.[at], { timeout, polling: 50 }, index);
      const { multiple } = await handle.jsonValue();
      return { isMultiple: () => multiple };
    }
    if (event !== "download") throw new Error(`firefox.mjs: no page event ${event}`);
    const index = this.downloadsTaken;
    this.downloadsTaken += 1;
    const handle = await this.page.waitForFunction((at) => window.morvaneDownloads?.[at], { timeout, polling: 50 }, index);
    const { name, bytes } = await handle.jsonValue();
    return new Download(name, Buffer.from(bytes, "base64"), this.browser.profile);
  }
}

// A PulseAudio server that plays into a silent sink, for one browser;
// resolves to { socket, stop() } once it listens. Without the sink (and so
// without its monitor, which Firefox offers as a microphone) it has no
// device at all, and Firefox plays nothing.
async function silentSoundServer(folder, { sink = true } = {}) {
  const socket = path.join(folder, "pulse-native");
  const server = spawn(
    "pulseaudio",
    ["-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--log-target=stderr", "--log-level=error",
      ...(sink ? ["-L", "module-null-sink sink_name=silent"] : []),
      "-L", `module-native-protocol-unix socket=${socket} auth-anonymous=1`],
    { stdio: ["ignore", "ignore", "inherit"], env: { ...process.env, HOME: folder, XDG_RUNTIME_DIR: folder } },
  );
  const exited = new Promise((resolve) => server.once("exit", resolve));
  server.once("error", () => {});
  for (let waited = 0; !existsSync(socket); waited += 20) {
    if (server.exitCode !== null || waited > 10000) throw new Error("pulseaudio did not start (install it: scripts/setup.sh)");
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  return {
    socket,
    stop() {
      server.kill();
      return exited;
    },
  };
}

export async function launchFirefox(extraArgs = [], { deviceScaleFactor = 1, noCaptureDevice = false } = {}) {
  const profile = mkdtempSync(path.join(tmpdir(), "morvane-firefox-"));
  const sound = await silentSoundServer(profile, { sink: !noCaptureDevice });
  const prefs = {
    // Sound may start without a click, as the Chromium tests allow.
    "media.autoplay.default": 0,
    "media.autoplay.blocking_policy": 0,
  };
  for (const flag of extraArgs) Object.assign(prefs, prefsForFlags[flag] ?? {});
  const browser = await puppeteer.launch({
    browser: "firefox",
    executablePath: findFirefox(),
    headless: true,
    userDataDir: path.join(profile, "profile"),
    extraPrefsFirefox: prefs,
    defaultViewport: { width: 960, height: 540, deviceScaleFactor },
    env: { ...process.env, PULSE_SERVER: `unix:${sound.socket}` },
  });
  const wrapped = {
    profile,
    deviceScaleFactor,
    pages: [],
    async close() {
      await browser.close();
      await sound.stop();
      rmSync(profile, { recursive: true, force: true });
    },
  };
  wrapped.context = {
    pages: () => wrapped.pages,
    // Always a new tab: the tab Firefox starts with never gets the focus
    // in headless mode, so nothing in it matches :focus and it may not go
    // fullscreen.
    newPage: async () => {
      const page = new Page(await browser.newPage(), wrapped);
      await page.addInitScript(keepDownloads);
      await page.addInitScript(keepFileChoosers);
      wrapped.pages.push(page);
      return page;
    },
  };
  return wrapped;
}
