// The page: loads the module and the analysis, draws a frame on every
// display refresh for the audio being heard, and wires up the controls and
// keys (the keys of `morvane play`: space, left, right, f, Esc).
import { loadFrameAnalysis } from "./analysis-loader.js";
import { AudioFileError, ClipPlayer, decodeAudioFile, LiveInput, RATE } from "./audio-source.js";
import { FrameView } from "./frame-view.js";
import { loadMorvaneModule } from "./morvane-loader.js";
import { download, Recording, snapshot } from "./recorder.js";
import { SettingsPanel } from "./settings-panel.js";

const $ = (id) => document.getElementById(id);
const canvas = $("picture");
const message = $("message");

// The analysis options of the morvane host's --waveform-bytes, --spectrum
// and --gain, from the address: ?waveform=offset&spectrum=db&gain=2.
const query = new URLSearchParams(location.search);
const analysisOptions = {
  waveform: query.get("waveform") ?? "twos",
  spectrum: query.get("spectrum") ?? "linear",
  gain: Number(query.get("gain") ?? 1),
};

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

function clock(seconds) {
  const whole = Math.max(0, Math.floor(seconds));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}

const state = {
  source: null, // a ClipPlayer or a LiveInput
  settingsText: new Uint8Array(),
  recording: null,
  frameTimes: [],
  stepping: false,
  lastFrame: null, // the FrameData drawn last (a view into the analysis's memory)
};

let wasm; // the .wasm bytes, for fresh module instances
let module;
let analysis;
let view;
let panel;

function applySettings(bytes) {
  state.settingsText = bytes;
  module.openSettings(bytes);
}

function stopSource() {
  if (state.source) state.source.close();
  state.source = null;
  $("play").disabled = true;
  $("seek").disabled = true;
  $("play").textContent = "Play";
  $("source").textContent = "";
}

async function startClip(description) {
  stopSource();
  const player = new ClipPlayer(analysis, Number($("latency").value) || 0);
  state.source = player;
  $("seek").max = String(player.seconds);
  $("seek").disabled = false;
  $("play").disabled = false;
  $("source").textContent = description;
  await player.play();
}

async function openFile(file) {
  clearError();
  try {
    const how = await decodeAudioFile(file, analysis);
    await startClip(`${file.name}: ${how}`);
  } catch (error) {
    stopSource();
    showError(error instanceof AudioFileError ? error.message : `${file.name}: ${error.message}`);
  }
}

async function openLive(kind) {
  clearError();
  stopSource();
  try {
    const input = await LiveInput.open(kind, analysis);
    state.source = input;
    $("play").disabled = false;
    $("source").textContent = `capture: ${input.label}`;
  } catch (error) {
    const what = kind === "tab" ? "shared tab" : "microphone";
    if (error.name === "NotAllowedError") showError(`${what}: permission denied`);
    else if (error.name === "NotFoundError" || error.name === "OverconstrainedError") showError(`${what}: no such device`);
    else if (error.name === "NotReadableError") showError(`${what}: the device is in use or cannot be read`);
    else showError(`${what}: ${error.message}`);
  }
}

async function togglePause() {
  if (!state.source) return;
  await state.source.toggle();
}

function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else document.documentElement.requestFullscreen().catch((error) => showError(`fullscreen: ${error.message}`));
}

async function toggleRecording() {
  if (state.recording) {
    const blob = await state.recording.stop();
    state.recording = null;
    document.body.classList.remove("recording");
    $("recording").hidden = true;
    $("record").textContent = "Record";
    download(blob, "morvane-recording.webm");
    return;
  }
  try {
    state.recording = new Recording(canvas, state.source);
    document.body.classList.add("recording");
    $("recording").hidden = false;
    $("record").textContent = "Stop recording";
  } catch (error) {
    showError(`recording: ${error.message}`);
  }
}

// The sample position and FrameData of this frame.
function currentFrame() {
  const source = state.source;
  if (source instanceof LiveInput) {
    const data = analysis.frame(source.update());
    new DataView(data.buffer, data.byteOffset).setUint32(0, source.timeStamp, true);
    return data;
  }
  if (source instanceof ClipPlayer) return analysis.frame(source.position());
  return analysis.frame(0); // nothing playing: silence, and the ball drifts
}

function pictureSize() {
  const ratio = window.devicePixelRatio || 1;
  return [Math.round(canvas.clientWidth * ratio), Math.round(canvas.clientHeight * ratio)];
}

function frame() {
  requestAnimationFrame(frame);
  if (state.stepping) return;
  const started = performance.now();
  view.resize(...pictureSize());
  state.lastFrame = currentFrame();
  view.draw(state.lastFrame);
  state.frameTimes.push(performance.now() - started);
  if (state.frameTimes.length > 600) state.frameTimes.shift();

  const source = state.source;
  if (source instanceof ClipPlayer) {
    const seconds = source.position() / RATE;
    $("time").textContent = `${clock(seconds)} / ${clock(source.seconds)}`;
    if (document.activeElement !== $("seek")) $("seek").value = String(seconds);
    $("play").textContent = source.playing ? "Pause" : "Play";
    if (source.finished) source.pause();
  } else if (source instanceof LiveInput) {
    $("play").textContent = source.paused ? "Resume" : "Freeze";
    if (source.ended) stopSource();
  }
  if (state.recording) $("recording-time").textContent = clock(state.recording.seconds);
}

function wireControls() {
  $("open-file").addEventListener("change", (event) => {
    const [file] = event.target.files;
    event.target.value = "";
    if (file) openFile(file);
  });
  $("demo").addEventListener("click", () => {
    clearError();
    analysis.loadDemo();
    startClip("the built-in demo piece");
  });
  $("play").addEventListener("click", togglePause);
  $("seek").addEventListener("change", () => state.source?.seekTo?.(Number($("seek").value) * RATE));
  $("latency").addEventListener("change", () => {
    if (state.source instanceof ClipPlayer) state.source.latencyMs = Number($("latency").value) || 0;
  });
  $("microphone").addEventListener("click", () => openLive("microphone"));
  $("tab").addEventListener("click", () => openLive("tab"));
  $("fullscreen").addEventListener("click", toggleFullscreen);
  $("snapshot").addEventListener("click", () => snapshot(canvas).catch((error) => showError(error.message)));
  $("record").addEventListener("click", toggleRecording);
  $("settings-toggle").addEventListener("click", () => {
    const form = $("settings");
    form.hidden = !form.hidden;
    $("settings-toggle").setAttribute("aria-expanded", String(!form.hidden));
  });
  $("settings-download").addEventListener("click", () =>
    download(new Blob([panel.text()], { type: "text/plain" }), "morvane.ini"),
  );
  $("settings-load").addEventListener("change", async (event) => {
    const [file] = event.target.files;
    event.target.value = "";
    if (file) panel.load(new Uint8Array(await file.arrayBuffer()));
  });
  $("settings-reset").addEventListener("click", () => panel.reset());

  window.addEventListener("keydown", (event) => {
    if (event.target instanceof HTMLInputElement && event.target.type !== "range") return;
    if (event.key === " ") togglePause();
    else if (event.key === "ArrowLeft") state.source?.seekBy?.(-1);
    else if (event.key === "ArrowRight") state.source?.seekBy?.(1);
    else if (event.key === "f" || event.key === "F11") toggleFullscreen();
    else if (event.key === "Escape") stopSource(); // the browser leaves fullscreen itself
    else return;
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
    if (file) openFile(file);
  });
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

// For tests and automation: window.morvane.
const automation = {
  // Draws frames 0 to count - 1 of the current clip as `morvane frames`
  // does (a fresh module, the current settings, frame n at framePosition)
  // on the page's canvas, and returns the SHA-256 of each frame's RGBA
  // pixels as the canvas holds them.
  async stepFrames({ count, fps = 60, width, height }) {
    state.stepping = true;
    try {
      const fresh = await loadMorvaneModule(wasm);
      fresh.initialize();
      fresh.openSettings(state.settingsText);
      const stepped = new FrameView(canvas, fresh);
      stepped.resize(width, height);
      analysis.configure(analysisOptions);
      const digests = [];
      for (let n = 0; n < count; ++n) {
        stepped.draw(analysis.frame(framePosition(n, fps)));
        digests.push(await sha256(stepped.context.getImageData(0, 0, width, height).data));
      }
      return digests;
    } finally {
      view.width = 0; // the live view takes the canvas back at its own size
      state.stepping = false;
    }
  },
  // Main-thread milliseconds per frame (analysis, Render, conversion, upload).
  frameTimes() {
    return [...state.frameTimes];
  },
  // Mean milliseconds of Render alone per frame, over `frames` frames of the
  // demo at width x height (frame n of a 60 fps run, a fresh module, default
  // settings). One clock reading around all the calls: the page's clock is
  // too coarse for one call. What a frame drew is left in the buffer, which
  // costs Render nothing: it never reads a pixel.
  async renderTime({ width, height, frames }) {
    const fresh = await loadMorvaneModule(wasm);
    fresh.initialize();
    fresh.openSettings(new Uint8Array());
    const address = fresh.reservePixels(width * height * 4);
    new Uint32Array(fresh.memory.buffer, address, width * height).fill(0xff000000);
    analysis.loadDemo();
    const data = [];
    for (let n = 0; n < frames; ++n) data.push(analysis.frame(framePosition(n % 1200, 60)).slice());
    const started = performance.now();
    for (const frameData of data) {
      fresh.frameData().set(frameData);
      fresh.render(address, width, height, width);
    }
    return (performance.now() - started) / frames;
  },
  // The FrameData of the frame drawn last, as an array of bytes.
  frameData: () => Array.from(state.lastFrame ?? []),
  settingsText: () => new TextDecoder("latin1").decode(state.settingsText),
  source: () => $("source").textContent,
  message: () => (message.hidden ? "" : message.textContent),
  playing: () => Boolean(state.source?.playing),
  position: () => state.source?.position?.() ?? 0,
};

async function start() {
  const [moduleBytes, analysisBytes] = await Promise.all([fetchBytes("morvane.wasm"), fetchBytes("analysis.wasm")]);
  wasm = moduleBytes;
  module = await loadMorvaneModule(moduleBytes);
  analysis = await loadFrameAnalysis(analysisBytes);
  analysis.configure(analysisOptions);
  module.initialize();
  view = new FrameView(canvas, module);
  panel = new SettingsPanel($("settings"), analysis, applySettings);
  applySettings(panel.text());
  wireControls();
  requestAnimationFrame(frame);
  document.title = module.name;
}

automation.ready = start().catch((error) => {
  showError(error instanceof MissingFileError ? error.message : `the page cannot start: ${error.message}`);
  return Promise.reject(error);
});
// Said in the page already; the unhandled rejection would only say it again.
automation.ready.catch(() => {});
window.morvane = automation;
