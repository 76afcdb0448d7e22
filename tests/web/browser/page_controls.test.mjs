// The page's controls: the settings round trip, the keys of
// `morvane play`, the snapshot, the recording, resizing, and a picture that
// actually shows the ball.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";

import pngjs from "pngjs";

import { wasmFiles } from "../node/wasm_files.mjs";
import { assertIdle, launch, openPage, serve } from "./browser.mjs";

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

const step = { count: 30, fps: 60, width: 200, height: 150 };

async function demoFrames(page) {
  await page.click("#demo");
  await page.waitForFunction(() => window.morvane.playing());
  return page.evaluate((options) => window.morvane.stepFrames(options), step);
}

test("a colour changed in the panel survives download, reload and load, pixel for pixel", async () => {
  let page = await openPage(browser, server.url);
  const defaults = await demoFrames(page);
  await page.click("#settings-toggle");
  await page.fill('input[aria-label="LeftColour"]', "#ff2000");
  await page.fill('input[aria-label="DrawRatio"], #draw-ratio', "900");
  const changed = await demoFrames(page);
  assert.notDeepEqual(changed, defaults);
  const [saved] = await Promise.all([page.waitForEvent("download"), page.click("#settings-download")]);
  // The commented file of `morvane settings new`, with the panel's values.
  const text = readFileSync(await saved.path(), "utf8");
  assert.match(text, /^; Settings of the Morvane visualisation module/);
  assert.match(text, /\n\[Morvane\]\n/);
  assert.match(text, /\nLeftColour=0x80FF2000\n/); // the alpha kept
  assert.match(text, /\nDrawRatio=900\n/);

  page = await openPage(browser, server.url);
  assert.deepEqual(await demoFrames(page), defaults);
  await page.setInputFiles("#settings-load", await saved.path());
  await page.waitForFunction(() => window.morvane.settingsText().includes("DrawRatio=900"));
  assert.equal(await page.inputValue('input[aria-label="LeftColour"]'), "#ff2000");
  assert.equal(await page.inputValue("#draw-ratio"), "900");
  assert.deepEqual(await demoFrames(page), changed);
  assert.deepEqual(page.errors, []);
});

test("a loaded file reaches the module as it is: keys in any case, hex values, defaults for the rest", async () => {
  const page = await openPage(browser, server.url);
  await page.setInputFiles("#settings-load", {
    name: "odd.ini",
    mimeType: "text/plain",
    buffer: Buffer.from("; a comment\n[morvane]\nballcolour = 0x00FF00FF\nStrechBall=7\n"),
  });
  await page.waitForFunction(() => window.morvane.settingsText().includes("ballcolour"));
  assert.equal(await page.inputValue('input[aria-label="BallColour"]'), "#ff00ff");
  assert.equal(await page.inputValue('input[aria-label="BallColour alpha"]'), "0");
  assert.equal(await page.inputValue("#draw-ratio"), "450");
  assert.ok(await page.isChecked("#strech-ball"));
  assert.match(await page.evaluate(() => window.morvane.settingsText()), /ballcolour = 0x00FF00FF/);
  assert.deepEqual(page.errors, []);
});

test("a loaded file gets `morvane settings check`'s warnings and values", async () => {
  const work = mkdtempSync(path.join(process.env.MORVANE_WORK_DIR, "settings-"));
  try {
    const text = "[Morvane]\nDrawRatio=-5\nBallColour=zz\nStrechBal=1\nLeftColour=0x00FF00\n";
    const file = path.join(work, "odd.ini");
    writeFileSync(file, text);
    const checked = spawnSync(process.env.MORVANE_HOST, ["settings", "check", file], { encoding: "utf8" });
    assert.equal(checked.status, 0);
    // The host's lines, named by the file's name alone as the page names it.
    const warnings = checked.stderr.trim().split("\n").map((line) => line.replace(`morvane: ${file}`, "odd.ini"));
    // A negative DrawRatio, a colour that is not a number, an unknown key
    // and a six-digit colour: one line each.
    assert.equal(warnings.length, 4);
    const values = Object.fromEntries([...checked.stdout.matchAll(/^(\w+)=(0x[0-9A-F]+|\d+)/gm)].map((match) => [match[1], Number(match[2])]));

    const page = await openPage(browser, server.url);
    await page.click("#settings-toggle");
    await page.setInputFiles("#settings-load", { name: "odd.ini", mimeType: "text/plain", buffer: Buffer.from(text) });
    await page.waitForFunction(() => document.querySelectorAll("#settings-warnings li").length > 0);
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll("#settings-warnings li")].map((item) => item.textContent)), warnings);
    const hex = (value) => `0x${value.toString(16).toUpperCase().padStart(8, "0")}`;
    for (const name of ["BallColour", "LeftColour", "RightColour"]) {
      assert.equal(await page.textContent(`output[aria-label="${name} as the module reads it"]`), hex(values[name]), name);
    }
    assert.equal(await page.inputValue("#draw-ratio"), String(values.DrawRatio));
    assert.equal(await page.textContent("#draw-ratio-note"), `From 0 to 4294967295; the module uses ${values.DrawRatio}.`);
    assert.equal(await page.isChecked("#strech-ball"), values.StrechBall !== 0);
    assert.deepEqual(page.errors, []);
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
});

test("the DrawRatio box says what the module uses of what is typed", async () => {
  const page = await openPage(browser, server.url);
  await page.click("#settings-toggle");
  const drawRatioSent = () => page.evaluate(() => /^DrawRatio=(\d+)/m.exec(window.morvane.settingsText())?.[1]);
  await page.fill("#draw-ratio", "900");
  assert.equal(await page.textContent("#draw-ratio-note"), "From 0 to 4294967295; the module uses 900.");
  assert.equal(await drawRatioSent(), "900");
  for (const typed of ["-5", "12.5", "4294967296", "", "1e3"]) {
    await page.fill("#draw-ratio", typed);
    assert.equal(await page.textContent("#draw-ratio-note"), "The module takes a whole number from 0 to 4294967295; it goes on using 900.", typed);
    assert.equal(await drawRatioSent(), "900", typed);
  }
  await page.fill("#draw-ratio", "4294967295");
  assert.equal(await page.textContent("#draw-ratio-note"), "From 0 to 4294967295; the module uses 4294967295.");
  assert.equal(await drawRatioSent(), "4294967295");
  assert.deepEqual(page.errors, []);
});

test("space pauses and resumes, left and right seek by five seconds, Esc stops", async () => {
  const page = await openPage(browser, server.url);
  await page.click("#demo");
  await page.waitForFunction(() => window.morvane.playing());
  await page.keyboard.press("Space");
  assert.equal(await page.evaluate(() => window.morvane.playing()), false);
  const paused = await page.evaluate(() => window.morvane.position());
  await page.keyboard.press("ArrowRight");
  assert.equal(await page.evaluate(() => window.morvane.position()), paused + 5 * 44100);
  await page.keyboard.press("ArrowLeft");
  await page.keyboard.press("ArrowLeft");
  assert.equal(await page.evaluate(() => window.morvane.position()), Math.max(0, paused - 5 * 44100));
  await page.keyboard.press("Space");
  assert.equal(await page.evaluate(() => window.morvane.playing()), true);
  await page.keyboard.press("Escape");
  assert.equal(await page.evaluate(() => window.morvane.source()), "");
  assert.deepEqual(page.errors, []);
});

test("f goes fullscreen and back", async () => {
  const page = await openPage(browser, server.url);
  await page.keyboard.press("f");
  await page.waitForFunction(() => document.fullscreenElement !== null);
  await page.keyboard.press("f");
  await page.waitForFunction(() => document.fullscreenElement === null);
  assert.deepEqual(page.errors, []);
});

test("the picture fills the window and follows a resize; paused, it is stretched, not drawn", async () => {
  const page = await openPage(browser, server.url);
  await page.setViewportSize({ width: 640, height: 360 });
  await page.click("#demo");
  await page.waitForFunction(() => window.morvane.pictureSize()[0] === 640 * devicePixelRatio);
  await page.setViewportSize({ width: 801, height: 451 });
  await page.waitForFunction(() => window.morvane.pictureSize()[1] === 451 * devicePixelRatio);
  await page.keyboard.press("Space");
  const calls = await page.evaluate(() => window.morvane.calls());
  await page.setViewportSize({ width: 500, height: 300 });
  await assertIdle(page);
  assert.deepEqual(await page.evaluate(() => window.morvane.pictureSize()), [801, 451]);
  assert.deepEqual(await page.evaluate(() => window.morvane.calls()), calls);
  assert.deepEqual(page.errors, []);
});

test("the snapshot is a PNG of the picture, showing the ball", async () => {
  const page = await openPage(browser, server.url);
  await page.setViewportSize({ width: 640, height: 360 });
  await page.click("#demo");
  await page.waitForFunction(() => window.morvane.calls().drawn > 30);
  await page.keyboard.press("Space");
  const [file] = await Promise.all([page.waitForEvent("download"), page.click("#snapshot")]);
  assert.equal(file.suggestedFilename(), "morvane-snapshot.png");
  const image = pngjs.PNG.sync.read(readFileSync(await file.path()));
  assert.equal(image.width, 640);
  assert.equal(image.height, 360);
  // The default ball colour (0x505050) on black, around the middle.
  let lattice = 0;
  for (let i = 0; i < image.data.length; i += 4) {
    if (image.data[i] === 0x50 && image.data[i + 1] === 0x50 && image.data[i + 2] === 0x50) lattice += 1;
  }
  assert.ok(lattice > 100, `only ${lattice} lattice pixels`);
  await page.screenshot({ path: `${process.env.MORVANE_WORK_DIR}/page.png` });
  assert.deepEqual(page.errors, []);
});

test("with nothing loaded the page draws nothing", async () => {
  const page = await openPage(browser, server.url);
  await assertIdle(page);
  assert.deepEqual(await page.evaluate(() => window.morvane.calls().made), 0);
  assert.deepEqual(page.errors, []);
});

// What ffprobe (from the host's ffmpeg) reads of a WebM file: its duration
// and whether it has a sound track.
// m:ss, as the page writes a time.
const clockText = (seconds) => `${Math.floor(seconds / 60)}:${String(Math.floor(seconds % 60)).padStart(2, "0")}`;

function probe(file) {
  const text = execFileSync("ffprobe", ["-v", "error", "-show_entries", "format=duration:stream=codec_type", "-of", "json", file], { encoding: "utf8" });
  const { format, streams } = JSON.parse(text);
  return { seconds: Number(format.duration), kinds: streams.map((stream) => stream.codec_type).sort() };
}

test("a recording started before anything plays has sound, goes on through a change of song, and states its duration", async () => {
  const page = await openPage(browser, server.url);
  await page.click("#record");
  // Recording begins once the page's sound has started.
  await page.waitForFunction(() => document.getElementById("record").textContent === "Stop recording");
  assert.ok(await page.isVisible("#recording"));
  await page.waitForFunction(() => window.morvane.recordingSeconds() >= 0.5);
  await page.click("#demo");
  await page.waitForFunction(() => window.morvane.calls().drawn > 30);
  await page.click("#demo"); // a change of song while recording
  await page.waitForFunction(() => window.morvane.calls().drawn > 30);
  assert.equal(await page.isVisible("#recording"), true);
  assert.equal(await page.evaluate(() => window.morvane.message()), "");
  const seconds = await page.evaluate(() => window.morvane.recordingSeconds());
  const [file] = await Promise.all([page.waitForEvent("download"), page.click("#record")]);
  assert.equal(file.suggestedFilename(), "morvane-recording.webm");
  const bytes = readFileSync(await file.path());
  assert.deepEqual([...bytes.subarray(0, 4)], [0x1a, 0x45, 0xdf, 0xa3]); // EBML, WebM's container
  assert.ok(bytes.includes(Buffer.from([0x1c, 0x53, 0xbb, 0x6b])), "no Cues: players cannot seek in it");
  const read = probe(await file.path());
  assert.deepEqual(read.kinds, ["audio", "video"]);
  assert.ok(Math.abs(read.seconds - seconds) < 1.5, `${read.seconds} s stated, about ${seconds} s recorded`);
  assert.equal(await page.isVisible("#recording"), false);
  assert.deepEqual(page.errors, []);
});

// The time of the first video frame that ffprobe reads after seeking to `seconds`.
function firstFrameAfterSeek(file, seconds) {
  const text = execFileSync(
    "ffprobe",
    ["-v", "error", "-select_streams", "v", "-read_intervals", `${seconds}%+#1`, "-show_entries", "frame=pts_time", "-of", "csv=p=0", file],
    { encoding: "utf8" },
  );
  return Number(text.trim().split("\n")[0]);
}

// The times of the video's key frames.
function keyFrames(file) {
  const text = execFileSync("ffprobe", ["-v", "error", "-select_streams", "v", "-show_entries", "packet=pts_time,flags", "-of", "csv=p=0", file], {
    encoding: "utf8",
  });
  return text
    .trim()
    .split("\n")
    .map((line) => line.split(","))
    .filter(([, flags]) => flags.startsWith("K"))
    .map(([time]) => Number(time));
}

test("a recording seeks: ffprobe and the page itself land where they are sent", async () => {
  const work = mkdtempSync(path.join(process.env.MORVANE_WORK_DIR, "recording-"));
  try {
    const page = await openPage(browser, server.url);
    await page.click("#demo");
    await page.click("#record");
    await page.waitForFunction(() => window.morvane.recordingSeconds() >= 6, null, { timeout: 30000 });
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#record")]);
    const file = path.join(work, "recording.webm");
    await download.saveAs(file);
    const { seconds } = probe(file);
    // A key frame a second, and a seek lands on the last one before where it is sent.
    const keys = keyFrames(file);
    keys.slice(1).forEach((time, index) => assert.ok(time - keys[index] <= 1.1, `key frames at ${keys}`));
    for (const target of [seconds / 2, seconds - 1.5]) {
      const landed = firstFrameAfterSeek(file, target);
      assert.equal(landed, Math.max(...keys.filter((time) => time <= target)), `sent to ${target} s, landed at ${landed} s`);
    }
    // The page plays the recording, and seeks in it.
    await page.setInputFiles("#open-file", file);
    await page.waitForFunction(() => window.morvane.playing() && window.morvane.source().startsWith("recording.webm"));
    assert.equal(await page.evaluate(() => window.morvane.message()), "");
    // Its length is shown (the page shows the position at its next frame).
    await page.waitForFunction((length) => document.getElementById("time").textContent.endsWith(` / ${length}`), clockText(seconds));
    await page.keyboard.press("ArrowRight");
    await page.waitForFunction(() => window.morvane.position() >= 5 * 44100, null, { timeout: 10000 });
    assert.ok((await page.evaluate(() => window.morvane.position())) < 6 * 44100);
    assert.deepEqual(page.errors, []);
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
});

test("a WAV file dropped on the page plays, read as the host reads it", async () => {
  const page = await openPage(browser, server.url);
  await page.evaluate(() => {
    // One second of a 440 Hz tone, 16-bit stereo at 44100 Hz.
    const frames = 44100;
    const bytes = new DataView(new ArrayBuffer(44 + frames * 4));
    const text = (at, value) => [...value].forEach((c, i) => bytes.setUint8(at + i, c.charCodeAt(0)));
    text(0, "RIFF");
    bytes.setUint32(4, 36 + frames * 4, true);
    text(8, "WAVEfmt ");
    bytes.setUint32(16, 16, true); // fmt chunk size
    bytes.setUint16(20, 1, true); // integer PCM
    bytes.setUint16(22, 2, true); // channels
    bytes.setUint32(24, 44100, true); // frames per second
    bytes.setUint32(28, 44100 * 4, true); // bytes per second
    bytes.setUint16(32, 4, true); // bytes per frame
    bytes.setUint16(34, 16, true); // bits per sample
    text(36, "data");
    bytes.setUint32(40, frames * 4, true);
    for (let i = 0; i < frames; ++i) {
      const sample = Math.round(Math.sin((2 * Math.PI * 440 * i) / 44100) * 12000);
      bytes.setInt16(44 + 4 * i, sample, true);
      bytes.setInt16(46 + 4 * i, -sample, true);
    }
    const transfer = new DataTransfer();
    transfer.items.add(new File([bytes.buffer], "tone.wav", { type: "audio/wav" }));
    window.dispatchEvent(new DragEvent("dragenter", { dataTransfer: transfer }));
    window.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer }));
  });
  await page.waitForFunction(() => window.morvane.playing());
  assert.equal(await page.evaluate(() => window.morvane.source()), "tone.wav: WAV, read as the morvane host reads it");
  assert.equal(await page.isVisible("#drop"), false);
  assert.deepEqual(page.errors, []);
});

test("the latency setting moves the picture behind the sound by that many samples", async () => {
  const page = await openPage(browser, server.url);
  await page.click("#demo");
  await page.waitForFunction(() => window.morvane.position() > 44100);
  const [without, later] = await page.evaluate(() => {
    const latency = document.getElementById("latency");
    const before = window.morvane.position();
    latency.value = "500";
    latency.dispatchEvent(new Event("change"));
    return [before, window.morvane.position()];
  });
  // The two readings are microseconds apart: the sound moved on by at most a few samples.
  assert.ok(Math.abs(without - later - 22050) <= 44, `${without} - ${later}`);
  assert.deepEqual(page.errors, []);
});
