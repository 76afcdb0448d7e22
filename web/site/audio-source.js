// Where each frame's audio comes from, and the page's sound.
//
// A song plays through an audio element, which streams it: playing starts
// as soon as the browser has the first part of the file, whatever its
// length, seeking works anywhere, and only the part around the position is
// held. The analysis (analysis.wasm) holds the samples around the position
// too: a WAV file that the page reads exactly as the morvane host does is
// read from the file itself, a few seconds at a time, so its frames equal
// the host's; any other file's samples are taken as the browser decodes and
// plays them, by an AudioWorklet (sample-tap.js). Live input (the
// microphone, a shared tab) is taken the same way.
//
// Every source plays into one SoundOutput for the page's life: the speakers
// and a recording stream, so that a recording has sound whenever it
// starts and goes on through a change of song.
import { clock } from "./time-text.js";

export const RATE = 44100; // the morvane host's analysis rate
export const SEEK_SECONDS = 5;
// The morvane host's limits: the longest audio, and a WAV file's channels and rates.
export const LONGEST_SECONDS = 4 * 60 * 60;
export const LIMITS_TEXT = "64 channels, 1000 to 768000 Hz, four hours";
// A song that ends more than this short of its duration ended where its
// decoder stopped (the element reports the position a few times a second).
const ENDED_EARLY_SECONDS = 1;

export class AudioFileError extends Error {}

export class SoundOutput {
  static async open() {
    const context = new AudioContext({ sampleRate: RATE, latencyHint: "interactive" });
    await context.audioWorklet.addModule(new URL("./sample-tap.js", import.meta.url));
    return new SoundOutput(context);
  }

  constructor(context) {
    this.context = context;
    this.speakers = context.createGain(); // what is heard, and recorded
    this.speakers.connect(context.destination);
    this.recording = context.createMediaStreamDestination();
    this.speakers.connect(this.recording);
    // Taps whose sound is not heard (live input) still have to be pulled.
    this.silent = context.createGain();
    this.silent.gain.value = 0;
    this.silent.connect(context.destination);
  }

  // A node that passes its input on and calls onSamples(left, right) for
  // every block of it.
  tap(onSamples) {
    const node = new AudioWorkletNode(this.context, "sample-tap", {
      numberOfInputs: 1,
      numberOfOutputs: 1,
      outputChannelCount: [2],
    });
    node.port.onmessage = ({ data }) => onSamples(data.left, data.right);
    return node;
  }

  resume() {
    return this.context.state === "running" ? Promise.resolve() : this.context.resume();
  }
}

// The samples of a WAV file that the page reads itself, kept from a second
// before the position to AHEAD seconds after it, read CHUNK seconds at a time.
const BEHIND = RATE;
const AHEAD = 8 * RATE;
const CHUNK = 4 * RATE;

class WavWindow {
  constructor(bytes, analysis) {
    this.bytes = bytes;
    this.analysis = analysis;
    this.layout = analysis.wav;
    this.pending = null;
  }

  // Reads what the position will need next, unless a read is on its way.
  // Resolves when the read (if any) is stored.
  fill(position) {
    if (this.pending) return this.pending;
    const { frames, dataOffset, blockAlign } = this.layout;
    const held = this.analysis.held();
    let first;
    if (held.start === held.end || position - 512 < held.start || position > held.end) {
      first = Math.max(0, position - BEHIND); // nothing held here: a start or a seek
    } else if (held.end < Math.min(frames, position + AHEAD - CHUNK)) {
      first = held.end;
    } else {
      return Promise.resolve();
    }
    const count = Math.min(CHUNK + (first < position ? position - first : 0), frames - first, 2 * CHUNK);
    if (count <= 0) return Promise.resolve();
    const from = dataOffset + first * blockAlign;
    this.pending = this.bytes
      .read(from, from + count * blockAlign)
      .then((bytes) => {
        this.analysis.wavStore(first, bytes);
      })
      .finally(() => {
        this.pending = null;
      });
    return this.pending;
  }
}

function once(target, events) {
  return new Promise((resolve) => {
    const handlers = events.map((name) => {
      const handler = (event) => {
        events.forEach((other, index) => target.removeEventListener(other, handlers[index]));
        resolve(event);
      };
      target.addEventListener(name, handler);
      return handler;
    });
  });
}

// A song, from a file or an address (song-bytes.js): played by an audio
// element.
export class FilePlayer {
  // onProblem(text): a problem found while playing (the decoder stopped).
  static async open(bytes, sound, analysis, { latencyMs = 0, onProblem = () => {} } = {}) {
    const status = analysis.wavOpen(await bytes.head(), bytes.size);
    if (status === "beyond limits") throw new AudioFileError(`${bytes.name}: beyond the morvane host's limits (${LIMITS_TEXT})`);
    if (status === "no samples") throw new AudioFileError(`${bytes.name}: no audio samples in the file`);
    const exact = status === "read" && analysis.wav.rate === RATE && bytes.ranges;
    const player = new FilePlayer(bytes, sound, analysis, exact, latencyMs, onProblem);
    try {
      await player.load();
    } catch (error) {
      player.close();
      throw error;
    }
    return player;
  }

  constructor(bytes, sound, analysis, exact, latencyMs, onProblem) {
    this.bytes = bytes;
    this.name = bytes.name;
    this.sound = sound;
    this.analysis = analysis;
    this.latencyMs = latencyMs;
    this.onProblem = onProblem;
    this.window = exact ? new WavWindow(bytes, analysis) : null;
    this.frames = exact ? analysis.wav.frames : 0;
    this.how = exact ? "WAV, read as the morvane host reads it" : "decoded by the browser at 44100 Hz";
    this.element = document.createElement("audio");
    this.element.preload = "auto";
    this.element.crossOrigin = "anonymous"; // a song from another site: its samples may be analysed
    this.tapAt = null; // the position of the next tapped sample
    this.problem = null;
    this.reached = 0; // seconds: the furthest the song has played or been sent to
    this.stoppedAt = null; // the sample where the decoder stopped, if it did
    analysis.clearSamples();
  }

  async load() {
    this.element.src = this.bytes.url;
    const event = await once(this.element, ["loadedmetadata", "error"]);
    if (event.type === "error") throw new AudioFileError(`${this.name}: not an audio file this browser can decode`);
    const seconds = this.element.duration;
    if (seconds > LONGEST_SECONDS) throw new AudioFileError(`${this.name}: beyond the morvane host's limits (${LIMITS_TEXT})`);
    if (!this.window) this.frames = Number.isFinite(seconds) ? Math.round(seconds * RATE) : 0;
    this.node = this.sound.context.createMediaElementSource(this.element);
    if (this.window) {
      this.node.connect(this.sound.speakers);
      await this.window.fill(0);
    } else {
      this.tap = this.sound.tap((left, right) => this.tapped(left, right));
      this.node.connect(this.tap);
      this.tap.connect(this.sound.speakers);
    }
    // A decoder that stops either says so (Chromium: an error) or ends the
    // song where it stopped, its position jumping to the end (Firefox).
    this.element.addEventListener("error", () => this.decoderStopped(this.element.currentTime));
    this.element.addEventListener("timeupdate", () => {
      if (!this.element.ended) this.reached = this.element.currentTime;
    });
    this.element.addEventListener("seeking", () => {
      this.reached = this.element.currentTime;
      this.stoppedAt = null;
    });
    this.element.addEventListener("ended", () => {
      if (this.element.duration - this.reached > ENDED_EARLY_SECONDS) this.decoderStopped(this.reached);
    });
    for (const name of ["seeking", "pause", "play"]) this.element.addEventListener(name, () => (this.tapAt = null));
  }

  decoderStopped(seconds) {
    this.stoppedAt = Math.round(seconds * RATE);
    this.problem = `${this.name}: the browser's decoder stopped at ${clock(seconds)}; the audio up to there was played`;
    this.onProblem(this.problem);
  }

  // Samples as the browser played them, placed at the element's position:
  // one run after another while the song plays on, placed afresh after a
  // seek, a pause, or when the run has drifted a quarter second off.
  tapped(left, right) {
    const estimate = Math.round(this.element.currentTime * RATE) - left.length;
    if (this.tapAt === null || Math.abs(this.tapAt - estimate) > RATE / 4) this.tapAt = Math.max(0, estimate);
    this.analysis.storeSamples(this.tapAt, left, right);
    this.tapAt += left.length;
  }

  get seconds() {
    return this.frames / RATE;
  }

  get playing() {
    return !this.element.paused && !this.element.ended;
  }

  get finished() {
    return this.element.ended || this.problem !== null;
  }

  // The sample being heard: the element's position, less the latency (and
  // never past where the decoder stopped).
  position() {
    const heard = Math.round(this.element.currentTime * RATE) - Math.round((this.latencyMs * RATE) / 1000);
    return Math.min(Math.max(heard, 0), this.stoppedAt ?? (this.frames || Infinity));
  }

  // Samples heard since the start: what the module's calls are due by.
  elapsed() {
    return this.position();
  }

  // Once a frame: keeps the samples ahead of the position read.
  update() {
    this.window?.fill(this.position());
  }

  async play() {
    await this.sound.resume();
    if (this.element.ended) this.seekTo(0);
    try {
      await this.element.play();
    } catch (error) {
      // A pause (or a change of song) before playing began: nothing to say.
      if (error.name !== "AbortError") throw error;
    }
  }

  pause() {
    this.element.pause();
  }

  async toggle() {
    if (this.playing) this.pause();
    else await this.play();
  }

  // Playing goes on from this sample; the calls go on from there.
  async seekTo(sample) {
    const target = Math.min(Math.max(Math.round(sample), 0), this.frames);
    this.element.currentTime = target / RATE;
    this.analysis.seekCalls(target);
    await this.window?.fill(target);
  }

  seekBy(direction) {
    return this.seekTo(this.position() + direction * SEEK_SECONDS * RATE);
  }

  close() {
    this.element.pause();
    this.element.removeAttribute("src");
    this.element.load(); // lets the media pipeline go of the file
    this.bytes.release();
    this.node?.disconnect();
    this.tap?.disconnect();
    this.analysis.clearSamples();
  }
}

// The id of the microphone whose id is `wanted` or whose name holds it
// (`wanted` itself when there is none: the capture then finds no such
// device). Some browsers (Firefox) name devices only to a page that may
// capture, so the names are looked through again once a capture is allowed.
async function microphoneId(wanted) {
  const find = async () =>
    (await navigator.mediaDevices.enumerateDevices()).find(
      (item) => item.kind === "audioinput" && (item.deviceId === wanted || item.label.includes(wanted)),
    );
  let found = await find();
  if (!found) {
    const allowed = await navigator.mediaDevices.getUserMedia({ audio: true });
    allowed.getTracks().forEach((track) => track.stop());
    found = await find();
  }
  return found?.deviceId ?? wanted;
}

// Live input: the calls are due by the samples captured since the start;
// each analyses the newest samples. TimeStamp counts the milliseconds
// captured, as `morvane play --capture` does.
export class LiveInput {
  // `device`: the microphone with that id, or whose name holds it.
  static async open(kind, sound, analysis, { device } = {}) {
    const audio = { echoCancellation: false, noiseSuppression: false, autoGainControl: false };
    if (device) audio.deviceId = { exact: await microphoneId(device) };
    const stream =
      kind === "tab"
        ? await navigator.mediaDevices.getDisplayMedia({ video: true, audio: true })
        : await navigator.mediaDevices.getUserMedia({ audio });
    const track = stream.getAudioTracks()[0];
    if (!track) {
      stream.getTracks().forEach((item) => item.stop());
      throw new AudioFileError("the shared tab or screen has no sound; share a tab and tick its audio");
    }
    await sound.resume();
    return new LiveInput(stream, track, sound, analysis);
  }

  constructor(stream, track, sound, analysis) {
    this.stream = stream;
    this.label = track.label || "input";
    this.analysis = analysis;
    this.captured = 0;
    this.paused = false;
    analysis.clearSamples();
    this.source = sound.context.createMediaStreamSource(new MediaStream([track]));
    this.tap = sound.tap((left, right) => {
      if (this.paused) return;
      analysis.storeSamples(this.captured, left, right);
      this.captured += left.length;
    });
    this.source.connect(this.tap);
    this.tap.connect(sound.silent); // not to the speakers: no echo
    this.tap.connect(sound.recording);
    track.addEventListener("ended", () => (this.ended = true));
  }

  get playing() {
    return !this.paused;
  }

  get finished() {
    return Boolean(this.ended);
  }

  elapsed() {
    return this.captured;
  }

  // Where every call analyses: the newest sample captured.
  livePosition() {
    return this.captured;
  }

  async toggle() {
    this.paused = !this.paused;
  }

  close() {
    this.stream.getTracks().forEach((track) => track.stop());
    this.source.disconnect();
    this.tap.disconnect();
    this.analysis.clearSamples();
  }
}
