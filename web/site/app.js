// The page: loads the module and the analysis, makes the module's calls at
// the host's call rate for the audio being heard (analysis.wasm makes them
// as every host does, analysis/module_calls.h), and wires up the controls and keys (the keys of
// `morvane play`: space, left, right, f, Esc; and Home, End).
//
// Frames are drawn only while something plays: with nothing loaded, or
// paused, the page asks the browser for no frames at all, and the picture
// on screen stays as it was (stretched to the window when that changes).
import { FRAME_DATA_BYTES, loadFrameAnalysis } from "./analysis-loader.js";
import { AudioFileError, FilePlayer, LiveInput, RATE, SoundOutput } from "./audio-source.js";
import { FrameView } from "./frame-view.js";
import { loadMorvaneModule } from "./morvane-loader.js";
import { download, Recording, snapshot } from "./recorder.js";
import { SettingsPanel } from "./settings-panel.js";
import { AddressBytes, FileBytes } from "./song-bytes.js";
import { clock } from "./time-text.js";

const $ = (id) => document.getElementById(id);
const canvas = $("picture");
const message = $("message");

// The analysis options of the morvane host's --waveform-bytes, --spectrum
// and --gain, from the address: ?waveform=offset&spectrum=db&gain=2. The
// overlay for streaming software: ?overlay, with its input from the address
// too (see docs/web.md).
const query = new URLSearchParams(location.search);
const analysisOptions = {
  waveform: query.get("waveform") ?? "twos",
  spectrum: query.get("spectrum") ?? "linear",
  gain: Number(query.get("gain") ?? 1),
};
const overlay = query.has("overlay");
if (overlay) document.documentElement.classList.add("overlay");

// The most calls one display frame catches up: a minute of audio. Past it
// (a page asleep for longer) the calls go on from the position, as after a
// seek.
const MOST_CALLS_AT_ONCE = 60 * 60;
const LOGGED_FRAMES = 600;

// One clear message for whatever went wrong; the picture goes on.
function showError(text) {
  message.textContent = text;
  message.hidden = false;
}

function clearError() {
  message.hidden = true;
  message.textContent = "";
}

// A file of the page that did not arrive; its message names the file.
class MissingFileError extends Error {}

async function fetchBytes(name) {
  const response = await fetch(name);
  if (!response.ok) throw new MissingFileError(`${name}: cannot be loaded (${response.status} ${response.statusText})`);
  return response.arrayBuffer();
}

const state = {
  source: null, // a FilePlayer or a LiveInput
  settingsText: new Uint8Array(),
  recording: null,
  frameTimes: [], // main-thread milliseconds of each display frame that made calls
  calls: 0, // module calls made for the current source
  drawnCalls: 0,
  displayFrames: 0, // display frames run for the current source
  frameRequested: false,
  stepping: false,
  lastFrame: null, // the FrameData drawn last (a copy)
};

let wasm; // the .wasm bytes, for fresh module instances
let module;
let analysis;
let sound;
let view;
let panel;

function applySettings(bytes) {
  state.settingsText = bytes;
  module.openSettings(bytes);
}

function pictureSize() {
  const ratio = window.devicePixelRatio || 1;
  return [Math.round(canvas.clientWidth * ratio), Math.round(canvas.clientHeight * ratio)];
}

function requestFrame() {
  if (state.frameRequested) return;
  state.frameRequested = true;
  requestAnimationFrame(frame);
}

// The calls due now, the last drawn into the canvas at the window's size.
function makeDueCalls(source) {
  const elapsed = source.elapsed();
  let due = analysis.callsDue(elapsed);
  if (due > MOST_CALLS_AT_ONCE) {
    analysis.seekCalls(elapsed);
    due = analysis.callsDue(elapsed);
  }
  const live = source instanceof LiveInput ? source.livePosition() : -1;
  for (let data; due > 0 && (data = analysis.makeCall(live)); ) {
    state.calls += 1;
    if (!analysis.callDrawn) {
      view.callEmpty(data);
      continue;
    }
    if (!view.resize(...pictureSize()) && view.width === 0) {
      showError("the picture: this browser cannot give the page the memory for a picture this large");
      return;
    }
    view.draw(data);
    state.drawnCalls += 1;
    state.lastFrame = data.slice();
  }
}

function frame() {
  state.frameRequested = false;
  const source = state.source;
  if (!source || state.stepping) return;
  source.update?.();
  if (source.playing) {
    const started = performance.now();
    const before = state.calls;
    makeDueCalls(source);
    state.displayFrames += 1;
    if (state.calls > before) {
      state.frameTimes.push(performance.now() - started);
      if (state.frameTimes.length > LOGGED_FRAMES) state.frameTimes.shift();
    }
  }
  showPosition();
  if (source.finished) source.pause?.();
  else if (source.playing) requestFrame();
}

// In a hidden tab the browser runs no display frames, but the song plays
// on: the calls are caught up a few times a second, so that the ball has
// turned as far as it should when the page shows again.
let hiddenTimer = null;
document.addEventListener("visibilitychange", () => {
  clearInterval(hiddenTimer);
  hiddenTimer = document.hidden ? setInterval(() => state.source?.playing && makeDueCalls(state.source), 250) : null;
  if (!document.hidden) requestFrame();
});

// Writes a text or attribute only when it changes: a write makes the
// browser lay the page out again, and the position is shown every frame.
function setText(element, text) {
  if (element.textContent !== text) element.textContent = text;
}

function setAttribute(element, name, value) {
  if (element.getAttribute(name) !== value) element.setAttribute(name, value);
}

function showPosition() {
  const source = state.source;
  const seek = $("seek");
  if (source instanceof FilePlayer) {
    const seconds = source.position() / RATE;
    setText($("time"), `${clock(seconds)} / ${clock(source.seconds)}`);
    setAttribute(seek, "aria-valuetext", `${clock(seconds)} of ${clock(source.seconds)}`);
    const value = String(Math.floor(seconds));
    if ((document.activeElement !== seek || !state.seeking) && seek.value !== value) seek.value = value;
    setText($("play"), source.playing ? "Pause" : "Play");
  } else if (source instanceof LiveInput) {
    setText($("play"), source.paused ? "Resume" : "Freeze");
    if (source.finished) stopSource();
  }
  if (state.recording) setText($("recording-time"), clock(state.recording.seconds));
}

function resetPosition() {
  $("time").textContent = "0:00 / 0:00";
  $("seek").max = "0";
  $("seek").value = "0";
  $("seek").setAttribute("aria-valuetext", "0:00 of 0:00");
}

// The counts of calls and frames are the current source's: none without one.
function stopSource() {
  if (state.source) state.source.close();
  state.source = null;
  state.calls = 0;
  state.drawnCalls = 0;
  state.displayFrames = 0;
  state.frameTimes = [];
  $("play").disabled = true;
  $("seek").disabled = true;
  $("play").textContent = "Play";
  $("source").textContent = "";
  resetPosition();
}

function beginSource(source, description) {
  stopSource();
  state.source = source;
  analysis.configure(analysisOptions);
  analysis.startCalls();
  document.body.classList.add("loaded");
  $("play").disabled = false;
  $("source").textContent = description;
}

// Plays a song from a file (FileBytes) or an address: openBytes() resolves
// to its bytes (song-bytes.js).
async function playSong(name, openBytes) {
  clearError();
  stopSource();
  $("source").textContent = `${name}: opening…`;
  try {
    const player = await FilePlayer.open(await openBytes(), sound, analysis, {
      latencyMs: Number($("latency").value) || 0,
      onProblem: (text) => {
        showError(text);
        requestFrame();
      },
    });
    beginSource(player, `${player.name}: ${player.how}`);
    $("seek").max = String(Math.floor(player.seconds));
    $("seek").disabled = false;
    player.element.addEventListener("timeupdate", showPosition);
    player.element.addEventListener("playing", requestFrame);
    await player.play();
    requestFrame();
  } catch (error) {
    stopSource();
    if (error.name === "NotAllowedError") showError(`${name}: the browser wants a click on the page before it plays sound`);
    else showError(error instanceof AudioFileError ? error.message : `${name}: ${error.message}`);
  }
}

function playFile(file) {
  return playSong(file.name, () => new FileBytes(file));
}

async function openLive(kind, options = {}) {
  clearError();
  stopSource();
  try {
    const input = await LiveInput.open(kind, sound, analysis, options);
    beginSource(input, `capture: ${input.label}`);
    requestFrame();
  } catch (error) {
    const what = kind === "tab" ? "shared tab" : "microphone";
    if (error.name === "NotAllowedError") showError(`${what}: permission denied`);
    else if (error.name === "NotFoundError" || error.name === "OverconstrainedError") showError(`${what}: no such device`);
    else if (error.name === "NotReadableError") showError(`${what}: the device is in use or cannot be read`);
    else showError(`${what}: ${error.message}`);
  }
}

async function togglePause() {
  const source = state.source;
  if (!source) return;
  await source.toggle();
  // The picture paused on is the one due at the moment it paused (which a
  // display frame may not have reached yet), as `morvane snapshot --at` it.
  if (!source.playing && source === state.source && !state.stepping) makeDueCalls(source);
  showPosition();
  requestFrame();
}

async function seekTo(sample) {
  if (!(state.source instanceof FilePlayer)) return;
  await state.source.seekTo(sample);
  showPosition();
  requestFrame();
}

function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else document.documentElement.requestFullscreen().catch((error) => showError(`fullscreen: ${error.message}`));
}

async function toggleRecording() {
  if (state.recording) {
    const recording = state.recording;
    state.recording = null;
    document.body.classList.remove("recording");
    $("recording").hidden = true;
    $("record").textContent = "Record";
    $("record").setAttribute("aria-pressed", "false");
    download(await recording.stop(), "morvane-recording.webm");
    return;
  }
  try {
    await sound.resume();
    state.recording = new Recording(canvas, sound.recording.stream);
    document.body.classList.add("recording");
    $("recording").hidden = false;
    $("record").textContent = "Stop recording";
    $("record").setAttribute("aria-pressed", "true");
  } catch (error) {
    showError(`recording: ${error.message}`);
  }
}

function setSettingsOpen(open) {
  $("settings").hidden = !open;
  $("settings-toggle").setAttribute("aria-expanded", String(open));
  if (!open && $("settings").contains(document.activeElement)) $("settings-toggle").focus();
}

function demoFile() {
  return new File([analysis.demoWav()], "the built-in demo piece", { type: "audio/wav" });
}

// Keys that a focused control uses itself: typing in a box, a button or a
// checkbox taking space or Enter.
function keyBelongsToControl(event) {
  const target = event.target;
  if (target instanceof HTMLInputElement && !["range", "checkbox", "color"].includes(target.type)) return true;
  if ((target instanceof HTMLButtonElement || target instanceof HTMLInputElement) && [" ", "Enter"].includes(event.key)) {
    return target.type !== "range";
  }
  return false;
}

function wireControls() {
  // A button clicked with the pointer gives the focus back, so that space
  // goes on pausing instead of pressing that button again; one pressed from
  // the keyboard (detail 0) keeps it.
  $("bar").addEventListener("click", (event) => {
    if (event.detail > 0 && event.target instanceof HTMLButtonElement) event.target.blur();
  });
  $("open").addEventListener("click", () => $("open-file").click());
  $("open-file").addEventListener("change", (event) => {
    const [file] = event.target.files;
    event.target.value = "";
    if (file) playFile(file);
  });
  $("demo").addEventListener("click", () => playFile(demoFile()));
  $("play").addEventListener("click", togglePause);
  $("seek").addEventListener("input", () => (state.seeking = true));
  $("seek").addEventListener("change", () => {
    state.seeking = false;
    seekTo(Number($("seek").value) * RATE);
  });
  $("latency").addEventListener("change", () => {
    if (state.source instanceof FilePlayer) state.source.latencyMs = Number($("latency").value) || 0;
  });
  $("microphone").addEventListener("click", () => openLive("microphone"));
  $("tab").addEventListener("click", () => openLive("tab"));
  $("fullscreen").addEventListener("click", toggleFullscreen);
  document.addEventListener("fullscreenchange", () =>
    $("fullscreen").setAttribute("aria-pressed", String(document.fullscreenElement !== null)),
  );
  $("snapshot").addEventListener("click", () => snapshot(canvas).catch((error) => showError(error.message)));
  $("record").addEventListener("click", toggleRecording);
  $("settings-toggle").addEventListener("click", () => setSettingsOpen($("settings").hidden));
  $("settings-close").addEventListener("click", () => setSettingsOpen(false));
  $("settings-download").addEventListener("click", () =>
    download(new Blob([panel.fileText()], { type: "text/plain" }), "morvane.ini"),
  );
  $("settings-load-button").addEventListener("click", () => $("settings-load").click());
  $("settings-load").addEventListener("change", async (event) => {
    const [file] = event.target.files;
    event.target.value = "";
    if (!file) return;
    const refusal = panel.load(file.name, new Uint8Array(await file.arrayBuffer()));
    if (refusal) showError(refusal);
    else clearError();
  });
  $("settings-reset").addEventListener("click", () => panel.reset());

  window.addEventListener("keydown", (event) => {
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    if (event.key !== "Escape" && keyBelongsToControl(event)) return;
    const player = state.source instanceof FilePlayer ? state.source : null;
    if (event.key === " ") togglePause();
    else if (event.key === "ArrowLeft" && player) seekTo(player.position() - 5 * RATE);
    else if (event.key === "ArrowRight" && player) seekTo(player.position() + 5 * RATE);
    else if (event.key === "Home" && player) seekTo(0);
    else if (event.key === "End" && player) seekTo(player.frames);
    else if (event.key === "f" || event.key === "F11") toggleFullscreen();
    else if (event.key === "Escape") {
      // The settings first; then what plays (the browser leaves fullscreen itself).
      if (!$("settings").hidden) setSettingsOpen(false);
      else stopSource();
    } else return;
    event.preventDefault();
  });

  let dragDepth = 0;
  window.addEventListener("dragenter", (event) => {
    event.preventDefault();
    dragDepth += 1;
    $("drop").hidden = false;
  });
  window.addEventListener("dragleave", () => {
    dragDepth = Math.max(0, dragDepth - 1);
    if (dragDepth === 0) $("drop").hidden = true;
  });
  window.addEventListener("dragover", (event) => event.preventDefault());
  window.addEventListener("drop", (event) => {
    event.preventDefault();
    dragDepth = 0;
    $("drop").hidden = true;
    const [file] = event.dataTransfer.files;
    if (file) playFile(file);
  });
}

// The overlay's input, from the address: ?overlay&file=URL (a song, played
// from the start; &loop plays it again and again), or ?overlay&input=microphone
// (&device=ID: a device by its deviceId, or a part of its name).
async function startOverlay() {
  const address = query.get("file");
  if (address) {
    await playSong(address, () => AddressBytes.open(address));
    if (query.has("loop") && state.source instanceof FilePlayer) state.source.element.loop = true;
    return;
  }
  if (query.get("input") === "microphone") await openLive("microphone", { device: query.get("device") });
}

// Frame n of a run at `fps` frames per second (a whole number) stands at
// round(n * 44100 / fps), halves up, as `morvane frames` places it.
function framePosition(n, fps) {
  const scaled = n * RATE;
  return Math.floor(scaled / fps) + ((scaled % fps) * 2 >= fps ? 1 : 0);
}

async function sha256(bytes) {
  const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
  return [...digest].map((byte) => byte.toString(16).padStart(2, "0")).join("");
}

// Holds the whole of a short WAV file's samples, from its bytes (FileBytes
// or AddressBytes), for stepping through it.
async function holdWholeWav(bytes) {
  const { frames, dataOffset, blockAlign } = analysis.wav;
  const piece = 1 << 18;
  for (let first = 0; first < frames; first += piece) {
    const count = Math.min(piece, frames - first);
    const from = dataOffset + first * blockAlign;
    analysis.wavStore(first, await bytes.read(from, from + count * blockAlign));
  }
}

// For tests and automation: window.morvane.
const automation = {
  // Draws frames 0 to count - 1 of the current WAV file as `morvane frames`
  // does (a fresh module, the current settings, frame n at framePosition)
  // on the page's canvas, and returns the SHA-256 of each frame's RGBA
  // pixels as the canvas holds them. The song is paused first.
  async stepFrames({ count, fps = 60, width, height }) {
    const player = state.source;
    if (!(player instanceof FilePlayer) || !player.window) throw new Error("stepping needs a WAV file read by the page");
    state.stepping = true;
    player.pause();
    await holdWholeWav(player.bytes);
    const fresh = await loadMorvaneModule(wasm);
    fresh.initialize();
    fresh.openSettings(state.settingsText);
    const stepped = new FrameView(canvas, fresh);
    stepped.resize(width, height);
    analysis.configure(analysisOptions);
    const digests = [];
    for (let n = 0; n < count; ++n) {
      stepped.draw(analysis.frameAt(framePosition(n, fps)));
      digests.push(await sha256(stepped.context.getImageData(0, 0, width, height).data));
    }
    return digests;
  },
  // Main-thread milliseconds of each display frame that made calls
  // (the analysis, Render, the conversion and the upload).
  frameTimes() {
    return [...state.frameTimes];
  },
  // The calls made for the current source: all, those drawn, the index of
  // the last, and the display frames run.
  calls: () => ({ made: state.calls, drawn: state.drawnCalls, last: analysis.lastCall, displayFrames: state.displayFrames }),
  // Mean milliseconds of Render alone per frame, over `frames` frames of the
  // demo at width x height (frame n of a 60 fps run, a fresh module, default
  // settings), after rendering them once untimed. One clock reading around
  // all the calls: the page's clock is too coarse for one call. What a
  // frame drew is left in the buffer, which costs Render nothing: it never
  // reads a pixel.
  async renderTime({ width, height, frames }) {
    const fresh = await loadMorvaneModule(wasm);
    fresh.initialize();
    fresh.openSettings(new Uint8Array());
    // The pixels, then every frame's FrameData, in the module's memory
    // before the clock starts: only Render is timed, as natively.
    const pixelBytes = width * height * 4;
    const start = fresh.reservePixels(pixelBytes + frames * FRAME_DATA_BYTES);
    new Uint32Array(fresh.memory.buffer, start, width * height).fill(0xff000000);
    const demo = demoFile();
    analysis.wavOpen(new Uint8Array(await demo.slice(0, 1 << 16).arrayBuffer()), demo.size);
    const demoBytes = new FileBytes(demo);
    await holdWholeWav(demoBytes);
    demoBytes.release();
    const dataAt = (n) => start + pixelBytes + n * FRAME_DATA_BYTES;
    for (let n = 0; n < frames; ++n) {
      new Uint8Array(fresh.memory.buffer, dataAt(n), FRAME_DATA_BYTES).set(analysis.frameAt(framePosition(n % 1200, 60)));
    }
    const renderAll = () => {
      for (let n = 0; n < frames; ++n) fresh.renderEntry(start, width, height, width, dataAt(n));
    };
    // Once untimed: the browser compiles WebAssembly quickly first and
    // optimises the functions that turn out hot while they run; the page
    // draws for minutes, so its steady pace is what counts.
    renderAll();
    const started = performance.now();
    renderAll();
    return (performance.now() - started) / frames;
  },
  // The FrameData of the frame drawn last, as an array of bytes.
  frameData: () => Array.from(state.lastFrame ?? []),
  settingsText: () => new TextDecoder("latin1").decode(state.settingsText),
  source: () => $("source").textContent,
  message: () => (message.hidden ? "" : message.textContent),
  playing: () => Boolean(state.source?.playing),
  position: () => state.source?.position?.() ?? 0,
  pictureSize: () => [canvas.width, canvas.height],
  recordingSeconds: () => state.recording?.seconds ?? 0,
  memoryBytes: () => ({ module: module.memory.buffer.byteLength, analysis: analysis.memory.buffer.byteLength }),
};

async function start() {
  const [moduleBytes, analysisBytes] = await Promise.all([fetchBytes("morvane.wasm"), fetchBytes("analysis.wasm")]);
  wasm = moduleBytes;
  module = await loadMorvaneModule(moduleBytes);
  analysis = await loadFrameAnalysis(analysisBytes);
  analysis.configure(analysisOptions);
  sound = await SoundOutput.open();
  module.initialize();
  view = new FrameView(canvas, module, { transparent: overlay });
  panel = new SettingsPanel($("settings"), analysis, applySettings);
  applySettings(panel.text());
  wireControls();
  document.title = module.name;
  if (overlay) await startOverlay();
}

automation.ready = start().catch((error) => {
  showError(error instanceof MissingFileError ? error.message : `the page cannot start: ${error.message}`);
  return Promise.reject(error);
});
// Said in the page already; the unhandled rejection would only say it again.
automation.ready.catch(() => {});
window.morvane = automation;
