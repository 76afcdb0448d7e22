// How soon the page plays a song, by length and format, and the two ways
// of seeing a compressed song's samples measured side by side.
//
//   node bench/web/start_in_browser.mjs [WASM_BUILD_DIR] [WORK_DIR]
//        (defaults build/wasm and a fresh folder under the system's temporary one)
//
// 1. Start: from the file chosen (the input's change event) to the first
//    picture drawn from its sound, in headless Chromium at 1920x1080, for
//    songs of a minute and an hour (MP3, WAV, FLAC, Ogg Vorbis; all made
//    here from two tones) and a four-hour MP3: the median of RUNS
//    (default 3) opens of each.
// 2. The samples of an hour-long MP3 for the analysis, from the file
//    chosen to the first samples the page can analyse: through the audio
//    element and the AudioWorklet tap (what the page does), and through
//    WebCodecs (the file's first frames cut out by a minimal MP3 frame
//    reader and decoded by an AudioDecoder), and what each costs to go on:
//    WebCodecs decoding a minute of the song, against the element playing
//    it in real time. The median of RUNS of each.
import { execFileSync } from "node:child_process";
import { closeSync, mkdtempSync, openSync, readFileSync, rmSync, writeSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";

import { launch, openPage, projectRoot, serve } from "../../tests/web/browser/browser.mjs";

const wasmBuild = path.resolve(process.argv[2] ?? path.join(projectRoot, "build/wasm"));
const work = process.argv[3] ? path.resolve(process.argv[3]) : mkdtempSync(path.join(tmpdir(), "morvane-start-"));
const runs = Number(process.env.RUNS ?? 3);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const site = JSON.parse(readFileSync(path.join(wasmBuild, "morvane-wasm-files.json"), "utf8")).site;
const ffmpeg = (...args) => execFileSync("ffmpeg", ["-v", "error", "-y", ...args]);

// A 20-second piece (two tones, ffmpeg's own sources), then each song made
// of it again and again.
const server = await serve(site);
const browser = await launch();
const page = await openPage(browser, server.url);
const demo = path.join(work, "piece.wav");
ffmpeg("-f", "lavfi", "-i", "sine=frequency=220:duration=20", "-f", "lavfi", "-i", "sine=frequency=331:duration=20",
  "-filter_complex", "[0][1]amerge=inputs=2", "-ar", "44100", "-c:a", "pcm_s16le", demo);

function repeated(piece, file, seconds, pieceSeconds) {
  const bytes = readFileSync(piece);
  const out = openSync(file, "w");
  for (let copies = Math.ceil(seconds / pieceSeconds); copies > 0; --copies) writeSync(out, bytes);
  closeSync(out);
  return file;
}

function song(format, seconds) {
  const file = path.join(work, `${seconds}s.${format}`);
  if (format === "mp3") {
    const piece = path.join(work, "piece.mp3");
    ffmpeg("-i", demo, "-b:a", "256k", "-write_xing", "0", "-id3v2_version", "0", piece);
    return repeated(piece, file, seconds, 20);
  }
  if (format === "wav") {
    ffmpeg("-stream_loop", String(Math.ceil(seconds / 20) - 1), "-i", demo, "-c:a", "pcm_s16le", "-t", String(seconds), file);
    return file;
  }
  const codec = format === "flac" ? "flac" : "libvorbis";
  ffmpeg("-stream_loop", String(Math.ceil(seconds / 20) - 1), "-i", demo, "-c:a", codec, "-t", String(seconds), file);
  return file;
}

// Milliseconds from the file chosen to the first picture drawn from it.
async function startTime(file) {
  await page.keyboard.press("Escape");
  await page.evaluate(() => {
    window.chosenAt = null;
    document.getElementById("open-file").addEventListener("change", () => (window.chosenAt = performance.now()), { once: true, capture: true });
  });
  await page.setInputFiles("#open-file", file);
  const drawnAt = await page.waitForFunction(
    (name) => {
      const playing = window.morvane.source().startsWith(`${name}: `) && !window.morvane.source().endsWith("opening…");
      return ((playing && window.morvane.calls().drawn > 0) || window.morvane.message() !== "") && performance.now();
    },
    path.basename(file),
    { timeout: 60000, polling: "raf" },
  );
  const message = await page.evaluate(() => window.morvane.message());
  if (message) throw new Error(message);
  return (await drawnAt.jsonValue()) - (await page.evaluate(() => window.chosenAt));
}

try {
  await page.setViewportSize({ width: 1920, height: 1080 });
  const cases = [];
  for (const format of ["mp3", "wav", "flac", "ogg"]) for (const seconds of [60, 3600]) cases.push([format, seconds]);
  cases.push(["mp3", 4 * 3600 - 60]);
  console.log(`Start: file chosen to first picture, median of ${runs}`);
  for (const [format, seconds] of cases) {
    const file = song(format, seconds);
    const times = [];
    for (let run = 0; run < runs; ++run) times.push(await startTime(file));
    console.log(`  ${format.padEnd(4)} ${String(seconds / 60).padStart(4)} min  ${median(times).toFixed(0).padStart(5)} ms   (${times.map((t) => t.toFixed(0)).join(", ")})`);
    if (seconds > 60) rmSync(file);
  }

  // 2. The two ways to a compressed song's samples.
  await page.keyboard.press("Escape");
  const hour = song("mp3", 3600);
  await page.evaluate(() => {
    const input = document.createElement("input");
    input.type = "file";
    input.id = "bench-file";
    input.hidden = true;
    document.body.append(input);
  });
  await page.setInputFiles("#bench-file", hour);
  const supported = await page.evaluate(async () =>
    typeof AudioDecoder !== "undefined" && (await AudioDecoder.isConfigSupported({ codec: "mp3", sampleRate: 44100, numberOfChannels: 2 })).supported,
  );
  const webCodecs = [];
  const element = [];
  for (let run = 0; run < runs; ++run) {
    if (supported) webCodecs.push(await page.evaluate(decodeWithWebCodecs));
    element.push(await page.evaluate(tapThroughElement));
  }
  console.log(`An hour-long MP3's first samples for the analysis, median of ${runs}`);
  console.log(`  audio element + AudioWorklet tap   ${median(element).toFixed(0)} ms to the first samples; decodes as it plays (1 minute of song: 60 s of playing)`);
  if (supported) {
    const first = median(webCodecs.map((item) => item.first));
    const minute = median(webCodecs.map((item) => item.minute));
    console.log(`  WebCodecs AudioDecoder             ${first.toFixed(0)} ms to the first samples; ${minute.toFixed(0)} ms to decode 1 minute of song`);
  } else {
    console.log("  WebCodecs: this Chromium's AudioDecoder does not decode MP3");
  }
} finally {
  await browser.close();
  server.close();
  if (!process.argv[3]) rmSync(work, { recursive: true, force: true });
}

// In the page: the chosen MP3's first frames, cut by a minimal frame reader
// (MPEG-1 layer III), decoded by WebCodecs; milliseconds to the first
// decoded samples and to a minute of them.
async function decodeWithWebCodecs() {
  const file = document.getElementById("bench-file").files[0];
  const started = performance.now();
  const bitrates = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320];
  const rates = [44100, 48000, 32000];
  let first = null;
  let decoded = 0;
  let done;
  const finished = new Promise((resolve) => (done = resolve));
  const decoder = new AudioDecoder({
    output: (data) => {
      first ??= performance.now() - started;
      decoded += data.numberOfFrames;
      data.close();
      if (decoded >= 60 * 44100) done();
    },
    error: (error) => done(error),
  });
  decoder.configure({ codec: "mp3", sampleRate: 44100, numberOfChannels: 2 });
  let time = 0;
  for (let offset = 0; decoded < 60 * 44100 && offset < file.size; ) {
    const bytes = new Uint8Array(await file.slice(offset, offset + (1 << 16)).arrayBuffer());
    let at = 0;
    while (at + 4 <= bytes.length) {
      if (bytes[at] !== 0xff || (bytes[at + 1] & 0xe0) !== 0xe0) {
        at += 1;
        continue;
      }
      const bitrate = bitrates[bytes[at + 2] >> 4] * 1000;
      const rate = rates[(bytes[at + 2] >> 2) & 3];
      const length = Math.floor((144 * bitrate) / rate) + ((bytes[at + 2] >> 1) & 1);
      if (!bitrate || !rate || at + length > bytes.length) break;
      decoder.decode(new EncodedAudioChunk({ type: "key", timestamp: time, data: bytes.subarray(at, at + length) }));
      time += (1152 / rate) * 1e6;
      at += length;
    }
    offset += at;
    if (decoder.decodeQueueSize > 200) await new Promise((resolve) => setTimeout(resolve, 0));
  }
  await decoder.flush();
  await finished;
  decoder.close();
  return { first, minute: performance.now() - started };
}

// In the page: the same file through an audio element into an AudioWorklet
// tap, as the page plays songs; milliseconds to the first samples tapped.
async function tapThroughElement() {
  const file = document.getElementById("bench-file").files[0];
  const started = performance.now();
  const context = new AudioContext({ sampleRate: 44100 });
  await context.audioWorklet.addModule("sample-tap.js");
  const audio = new Audio(URL.createObjectURL(file));
  const source = context.createMediaElementSource(audio);
  const tap = new AudioWorkletNode(context, "sample-tap", { numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [2] });
  source.connect(tap).connect(context.destination);
  const first = await new Promise((resolve) => {
    tap.port.onmessage = ({ data }) => {
      if (data.left.some((sample) => sample !== 0)) resolve(performance.now() - started);
    };
    audio.play();
  });
  audio.pause();
  URL.revokeObjectURL(audio.src);
  await context.close();
  return first;
}
