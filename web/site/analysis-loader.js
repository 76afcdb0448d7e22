// Loads analysis.wasm, the morvane host's side of the page: the samples held
// around the position being played, the WAV reader, the frame analysis and
// the module's calls by the call clock (analysis/module_calls.h). Shared by the page and by the Node tests.
//
//   const analysis = await loadFrameAnalysis(bytes);
//   analysis.wavOpen(head, fileSize);            // a WAV file's layout, or why not
//   analysis.wavStore(first, bytes);             // whole frames of its data, at `first`
//   analysis.storeSamples(first, left, right);   // or samples the browser decoded
//   analysis.startCalls();                       // a new song's calls, 60 a second
//   analysis.callsDue(heard);                     // the calls due now
//   for (let data; (data = analysis.makeCall()); ) {
//     ...                                        // the module's call, on the picture
//   }                                            // when analysis.callDrawn
import { address } from "./morvane-loader.js";

export const WavStatus = ["read", "not WAV", "unsupported", "malformed", "no samples", "beyond limits"];
export const FRAME_DATA_BYTES = 1540;

export class FrameAnalysis {
  constructor(instance) {
    this.exports = instance.exports;
    this.exports._initialize();
  }

  get memory() {
    return this.exports.memory;
  }

  // Room for `length` bytes in the analysis's memory, as a view.
  buffer(length) {
    const start = address(this.exports.AnalysisBuffer(length));
    if (start === 0 && length > 0) throw new RangeError("no memory for the file");
    return new Uint8Array(this.memory.buffer, start, length);
  }

  // The layout of a WAV file of `fileSize` bytes from its first bytes `head`;
  // its WavStatus name. When "read": this.wav = { rate, frames, dataOffset, blockAlign }.
  wavOpen(head, fileSize) {
    this.buffer(head.length).set(head);
    const status = WavStatus[this.exports.WavOpen(head.length, fileSize)];
    this.wav =
      status === "read"
        ? {
            rate: this.exports.WavRate(),
            frames: this.exports.WavFrames(),
            dataOffset: this.exports.WavDataOffset(),
            blockAlign: this.exports.WavBlockAlign(),
          }
        : null;
    return status;
  }

  // Decodes whole frames of the opened WAV file's data (bytes from a frame's
  // first byte) into the samples held, at position `first`. Returns the frames.
  wavStore(first, bytes) {
    this.buffer(bytes.length).set(bytes);
    return this.exports.WavStore(first, bytes.length);
  }

  // Stores samples (Float32Arrays of one length) at position `first`.
  storeSamples(first, left, right) {
    const start = address(this.exports.SamplesStage(left.length));
    if (start === 0 && left.length > 0) throw new RangeError(`too many samples at once (${left.length})`);
    new Float32Array(this.memory.buffer, start, left.length).set(left);
    new Float32Array(this.memory.buffer, start + 4 * left.length, left.length).set(right);
    this.exports.SamplesStore(first, left.length);
  }

  clearSamples() {
    this.exports.SamplesClear();
  }

  // The positions held: [start, end).
  held() {
    return { start: this.exports.SamplesStart(), end: this.exports.SamplesEnd() };
  }

  // The host's --waveform-bytes, --spectrum and --gain.
  configure({ waveform = "twos", spectrum = "linear", gain = 1 } = {}) {
    this.exports.AnalysisConfigure(waveform === "offset" ? 1 : 0, spectrum === "db" ? 1 : 0, gain);
  }

  // The FrameData of the samples held at a whole sample position.
  frameAt(position) {
    return this.frameView(this.exports.AnalysisAt(position));
  }

  frameView(start) {
    return new Uint8Array(this.memory.buffer, address(start), FRAME_DATA_BYTES);
  }

  // A new song's calls: numerator / denominator calls a second of audio.
  startCalls(numerator = 60, denominator = 1) {
    if (this.exports.CallsStart(numerator, denominator) !== 1) throw new RangeError("the call rate must be positive");
  }

  // After a seek: the call due at the position comes next.
  seekCalls(position) {
    this.exports.CallsSeek(position);
  }

  // The calls to make for the picture due at `elapsed` samples: 0 while the
  // picture on screen is the due one; the last of them draws.
  callsDue(elapsed) {
    return this.exports.CallsDue(elapsed);
  }

  // The next of those calls: its FrameData (a view), analysed at its own
  // position, or at `live` for live input; null when none is due. Whether
  // it draws: callDrawn (otherwise it is made on a buffer of width and
  // height 0, its waveforms left silent).
  makeCall(live = -1) {
    const start = this.exports.CallMake(live);
    return start === 0 ? null : this.frameView(start);
  }

  get callDrawn() {
    return this.exports.CallDrawn() === 1;
  }

  // The index of the call made last (-1 before the first).
  get lastCall() {
    return this.exports.CallIndex();
  }

  // The built-in demo piece (`morvane demo`) as a float WAV file's bytes (a copy).
  demoWav() {
    const length = this.exports.DemoWav();
    return this.buffer(length).slice();
  }

  // The settings keys in the order OpenSettings reads them: [{ name, value }],
  // each value as the module reads it from `ini` (bytes; its default when
  // missing or when `ini` is empty).
  settingsValues(ini = new Uint8Array()) {
    this.buffer(ini.length).set(ini);
    const memory = new Uint8Array(this.memory.buffer);
    const keys = [];
    for (let index = 0; index < this.exports.SettingsKeyCount(); ++index) {
      const name = address(this.exports.SettingsKeyName(index));
      const text = new TextDecoder().decode(memory.subarray(name, memory.indexOf(0, name)));
      keys.push({ name: text, value: this.exports.SettingsValue(ini.length, index) >>> 0 });
    }
    return keys;
  }
}

// The text of a NUL-terminated string in a memory.
function cString(memory, start) {
  const bytes = new Uint8Array(memory.buffer);
  return new TextDecoder().decode(bytes.subarray(start, bytes.indexOf(0, start)));
}

Object.assign(FrameAnalysis.prototype, {
  // `morvane settings check` of an INI text (bytes): the values the module
  // uses, with the line each comes from (0: its default), and the warnings.
  checkSettings(ini) {
    this.buffer(ini.length).set(ini);
    const count = this.exports.SettingsCheck(ini.length);
    const warnings = [];
    for (let index = 0; index < count; ++index) {
      warnings.push({ line: this.exports.SettingsWarningLine(index), text: cString(this.memory, address(this.exports.SettingsWarningText(index))) });
    }
    const values = this.settingsValues().map((key, index) => ({
      name: key.name,
      value: this.exports.SettingsCheckedValue(index) >>> 0,
      line: this.exports.SettingsCheckedLine(index),
    }));
    return { values, warnings };
  },

  // The commented file of `morvane settings new` with these values (in the
  // order of the keys).
  settingsFile(values) {
    return cString(this.memory, address(this.exports.SettingsFile(...values)));
  },
});

export async function loadFrameAnalysis(bytes) {
  const { instance } = await WebAssembly.instantiate(bytes, {});
  return new FrameAnalysis(instance);
}
