// Long songs: an hour-long MP3 and an hour-long WAV (made here
// from a short recording) start playing with a small part of the file read
// (the browser's processes' reads counted), seek to their last minute, and
// the renderer holds under 400 MB; its memory is returned when the song
// changes; the overlay streams them from their address as well (the test
// server's reads counted); a song past the host's four-hour limit gets the page's own
// message; a damaged file plays what decodes, and says where decoding
// stopped when it stops.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { closeSync, mkdtempSync, openSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync, writeSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";

import { wasmFiles } from "../node/wasm_files.mjs";
import { assertIdle, launch, openPage, serve } from "./browser.mjs";

const short = path.join(process.env.MORVANE_ANALYSIS_DIR, "stereo-16.wav"); // 8 s
const HOUR = 3600;
const MB = 1024 * 1024;
const LIMIT_BYTES = 400 * MB;
let server;
let browser;
let work;
const files = {};

// A WAV header for `frames` frames of 8-bit mono at `rate`.
function wavHeader(frames, rate) {
  const header = Buffer.alloc(44);
  header.write("RIFF", 0);
  header.writeUInt32LE(36 + frames, 4);
  header.write("WAVEfmt ", 8);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(1, 22);
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate, 28);
  header.writeUInt16LE(1, 32);
  header.writeUInt16LE(8, 34);
  header.write("data", 36);
  header.writeUInt32LE(frames, 40);
  return header;
}

// Writes `seconds` of 8-bit mono audio at `rate`, the short recording's
// samples again and again.
function longWav(file, seconds, rate) {
  const piece = path.join(work, `piece-${rate}.raw`);
  execFileSync("ffmpeg", ["-v", "error", "-i", short, "-ac", "1", "-ar", String(rate), "-f", "u8", "-y", piece]);
  const samples = readFileSync(piece);
  const out = openSync(file, "w");
  writeSync(out, wavHeader(seconds * rate, rate));
  for (let written = 0; written < seconds * rate; written += samples.length) {
    writeSync(out, samples, 0, Math.min(samples.length, seconds * rate - written));
  }
  closeSync(out);
}

// An MP3 of `seconds`: the short recording's MP3 frames again and again.
function longMp3(file, seconds) {
  const piece = path.join(work, "piece.mp3");
  execFileSync("ffmpeg", ["-v", "error", "-i", short, "-b:a", "256k", "-write_xing", "0", "-id3v2_version", "0", "-y", piece]);
  const frames = readFileSync(piece);
  const out = openSync(file, "w");
  for (let copies = Math.ceil(seconds / 8); copies > 0; --copies) writeSync(out, frames);
  closeSync(out);
}

before(async () => {
  work = mkdtempSync(path.join(process.env.MORVANE_WORK_DIR, "streaming-"));
  files.mp3 = path.join(work, "hour.mp3");
  longMp3(files.mp3, HOUR);
  files.wav = path.join(work, "hour.wav");
  longWav(files.wav, HOUR, 44100);
  files.tooLong = path.join(work, "five-hours.wav");
  longWav(files.tooLong, 5 * HOUR, 1000);
  // An MP3 with garbage in its middle (about 19 to 21 s of 50): Chromium's
  // decoder skips it.
  files.damagedMp3 = path.join(work, "damaged.mp3");
  const mp3 = readFileSync(files.mp3).subarray(0, 1600000); // 32 kB a second
  mp3.fill(0x55, 600000, 680000);
  writeFileSync(files.damagedMp3, mp3);
  // A FLAC file with zeros from its middle (8 s of 16) on: Chromium's
  // demuxer gives up there.
  const flac = path.join(work, "whole.flac");
  execFileSync("ffmpeg", ["-v", "error", "-stream_loop", "1", "-i", short, "-c:a", "flac", "-y", flac]);
  files.stopping = path.join(work, "stops.flac");
  const stopping = readFileSync(flac);
  stopping.fill(0, stopping.length / 2, stopping.length / 2 + 20000);
  writeFileSync(files.stopping, stopping);
  server = await serve(wasmFiles.site, { "/songs": work });
  browser = await launch();
});

after(async () => {
  await browser?.close();
  server?.close();
  rmSync(work, { recursive: true, force: true });
});

// The browser's processes (those started with this test's profile, and
// their children), read from /proc: pid -> { command, rss, read }, `read`
// the bytes they have read through read() and its kind (rchar).
function browserProcesses() {
  const processes = readdirSync("/proc").filter((name) => /^\d+$/.test(name));
  const info = new Map();
  for (const pid of processes) {
    try {
      const command = readFileSync(`/proc/${pid}/cmdline`, "utf8");
      const parent = Number(readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ")[1]);
      const rss = Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))?.[1] ?? 0) * 1024;
      const read = Number(/rchar:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/io`, "utf8"))?.[1] ?? 0);
      info.set(Number(pid), { command, parent, rss, read });
    } catch {
      // gone meanwhile
    }
  }
  const ours = (pid) => {
    for (let at = pid; at > 1 && info.has(at); at = info.get(at).parent) {
      if (info.get(at).command.includes(browser.profile)) return true;
    }
    return false;
  };
  return new Map([...info].filter(([pid]) => ours(pid)));
}

// The resident memory of the browser's largest renderer process.
function rendererBytes() {
  let largest = 0;
  for (const item of browserProcesses().values()) {
    // Chromium's renderers, Firefox's content processes.
    if (item.command.includes("--type=renderer") || item.command.includes("-contentproc")) largest = Math.max(largest, item.rss);
  }
  assert.ok(largest > 0, "no renderer found");
  return largest;
}

// The bytes all the browser's processes have read.
function bytesRead() {
  let sum = 0;
  for (const item of browserProcesses().values()) sum += item.read;
  return sum;
}

async function open(page, file) {
  await page.setInputFiles("#open-file", file);
  await page.waitForFunction(() => window.morvane.playing() || window.morvane.message() !== "", null, { timeout: 20000 });
}

for (const kind of ["mp3", "wav"]) {
  test(`an hour-long ${kind.toUpperCase()} plays before it is read whole, seeks to its last minute, and stays under 400 MB`, async () => {
    const page = await openPage(browser, server.url);
    await page.setViewportSize({ width: 1920, height: 1080 });
    const readBefore = bytesRead();
    await open(page, files[kind]);
    // Playing, with a small part of the file read (the browser reads ahead
    // what it plays next, the page the part it analyses: some 7 MB).
    const read = bytesRead() - readBefore;
    const size = statSync(files[kind]).size;
    assert.ok(size > 100 * MB && read < 16 * MB, `${read} bytes of ${size} read to start`);
    assert.equal(await page.evaluate(() => window.morvane.message()), "");
    await page.waitForFunction(() => window.morvane.calls().drawn > 20);
    assert.match(await page.textContent("#time"), / \/ (59:\d\d|1:00:\d\d)$/);
    const start = await page.evaluate(() => window.morvane.calls());
    await page.evaluate(() => {
      const seek = document.getElementById("seek");
      seek.value = String(59 * 60);
      seek.dispatchEvent(new Event("change"));
    });
    await page.waitForFunction(() => window.morvane.position() > 59 * 60 * 44100 + 44100, null, { timeout: 20000 });
    await page.waitForFunction((drawn) => window.morvane.calls().drawn > drawn + 20, start.drawn);
    assert.ok(rendererBytes() < LIMIT_BYTES, `${rendererBytes()} bytes`);
    // A short song after the long one: the long one's memory is let go.
    const during = rendererBytes();
    await open(page, short);
    await page.waitForFunction(() => window.morvane.calls().drawn > 20);
    assert.ok(rendererBytes() < during + 32 * 1024 * 1024, `${rendererBytes()} bytes after ${during}`);
    assert.deepEqual(page.errors, []);
  });
}

// The overlay's song from an address streams as an opened file does: the
// server's reads of it are counted.
for (const kind of ["mp3", "wav"]) {
  test(`?overlay&file= streams an hour-long ${kind.toUpperCase()}: its first picture comes with a small part of it read, and it seeks`, async () => {
    const song = `/songs/${path.basename(files[kind])}`;
    const readBefore = server.bytesRead(song);
    const page = await openPage(browser, `${server.url}?overlay&file=${song}`);
    await page.waitForFunction(() => window.morvane.calls().drawn > 0 || window.morvane.message() !== "", null, { timeout: 20000 });
    const read = server.bytesRead(song) - readBefore;
    const size = statSync(files[kind]).size;
    assert.equal(await page.evaluate(() => window.morvane.message()), "");
    // The browser reads ahead what it plays next, a dozen MB or so
    // whatever the length; the page a few seconds of a WAV.
    assert.ok(size > 100 * MB && read < 32 * MB, `${read} bytes of ${size} read before the first picture`);
    // The WAV is read by the page itself, in ranges, as an opened one is.
    const how = kind === "wav" ? "WAV, read as the morvane host reads it" : "decoded by the browser at 44100 Hz";
    assert.equal(await page.evaluate(() => window.morvane.source()), `hour.${kind}: ${how}`);
    const start = await page.evaluate(() => window.morvane.calls());
    await page.evaluate(() => {
      const seek = document.getElementById("seek");
      seek.value = String(59 * 60);
      seek.dispatchEvent(new Event("change"));
    });
    await page.waitForFunction(() => window.morvane.position() > 59 * 60 * 44100 + 44100, null, { timeout: 20000 });
    await page.waitForFunction((drawn) => window.morvane.calls().drawn > drawn + 20, start.drawn);
    const readInAll = server.bytesRead(song) - readBefore;
    assert.ok(readInAll < 64 * MB, `${readInAll} bytes of ${size} read to play its start and its last minute`);
    assert.deepEqual(page.errors, []);
  });
}

// A server that serves no ranges: the page reads the WAV's first MiB alone
// and lets the browser decode it, the audio element streaming it.
test("?overlay&file= streams an hour-long WAV from a server that serves no ranges", async () => {
  const whole = await serve(wasmFiles.site, { "/songs": work }, { ranges: false });
  try {
    const page = await openPage(browser, `${whole.url}?overlay&file=/songs/hour.wav`);
    await page.waitForFunction(() => window.morvane.calls().drawn > 0 || window.morvane.message() !== "", null, { timeout: 20000 });
    const read = whole.bytesRead("/songs/hour.wav");
    assert.equal(await page.evaluate(() => window.morvane.message()), "");
    assert.ok(read < 32 * MB, `${read} bytes read before the first picture`);
    assert.equal(await page.evaluate(() => window.morvane.source()), "hour.wav: decoded by the browser at 44100 Hz");
    await page.waitForFunction(() => window.morvane.calls().drawn > 30);
    assert.deepEqual(page.errors, []);
  } finally {
    whole.close();
  }
});

test("a song past four hours gets the page's own message", async () => {
  const page = await openPage(browser, server.url);
  await open(page, files.tooLong);
  assert.equal(await page.evaluate(() => window.morvane.message()), "five-hours.wav: beyond the morvane host's limits (64 channels, 1000 to 768000 Hz, four hours)");
  assert.equal(await page.evaluate(() => window.morvane.playing()), false);
  assert.deepEqual(page.errors, []);
});

test("a damaged MP3 plays past the damage", async () => {
  const page = await openPage(browser, server.url);
  await open(page, files.damagedMp3);
  await page.evaluate(() => {
    const seek = document.getElementById("seek");
    seek.value = "15";
    seek.dispatchEvent(new Event("change"));
  });
  await page.waitForFunction(() => window.morvane.position() > 25 * 44100 || window.morvane.message() !== "", null, { timeout: 30000 });
  assert.equal(await page.evaluate(() => window.morvane.message()), "");
  assert.ok(await page.evaluate(() => window.morvane.playing()));
  assert.deepEqual(page.errors, []);
});

// Chromium's decoder reports an error at this damage; Firefox's ends the
// song there, its position jumping to the end.
test("a file whose decoding stops plays what decodes and says where it stopped", async () => {
  const page = await openPage(browser, server.url);
  await open(page, files.stopping);
  await page.waitForFunction(() => window.morvane.message() !== "", null, { timeout: 30000 });
  const said = await page.evaluate(() => window.morvane.message());
  const stopped = /^stops\.flac: the browser's decoder stopped at 0:(\d\d); the audio up to there was played$/.exec(said);
  assert.ok(stopped, said);
  // Played, and drawn, up to where it stopped, which is before the damage.
  const seconds = Number(stopped[1]);
  assert.ok(seconds >= 1 && seconds < 8, said);
  assert.equal(Math.floor((await page.evaluate(() => window.morvane.position())) / 44100), seconds);
  assert.ok((await page.evaluate(() => window.morvane.calls().drawn)) > 30);
  assert.equal(await page.evaluate(() => window.morvane.playing()), false);
  await assertIdle(page);
  assert.deepEqual(page.errors, []);
});
