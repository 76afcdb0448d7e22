// Loads analysis.wasm, the morvane host's frame analysis, so that the page
// builds each frame's FrameData from audio samples exactly as `morvane`
// does. Shared by the page and by the Node tests.
//
//   const analysis = await loadFrameAnalysis(bytes);
//   analysis.readWav(fileBytes);          // or analysis.setClip(left, right, rate)
//   const data = analysis.frame(position); // 1540 bytes of FrameData, a view

export const WavStatus = ["read", "not WAV", "unsupported", "malformed", "no samples", "beyond limits"];

export class FrameAnalysis {
  constructor(instance) {
    this.exports = instance.exports;
    this.exports._initialize();
  }

  // Reads a WAV file as libsndfile does; returns its WavStatus name.
  readWav(bytes) {
    const address = this.exports.AnalysisFileBuffer(bytes.length);
    if (address === 0 && bytes.length > 0) throw new RangeError("no memory for the file");
    new Uint8Array(this.exports.memory.buffer, address, bytes.length).set(bytes);
    return WavStatus[this.exports.AnalysisReadWav(bytes.length)];
  }

  // Takes samples the browser decoded or captured (Float32Arrays, same length).
  setClip(left, right, rate) {
    this.exports.AnalysisReserveClip(left.length, rate);
    this.channel("AnalysisLeft").set(left);
    this.channel("AnalysisRight").set(right);
  }

  channel(name) {
    return new Float32Array(this.exports.memory.buffer, this.exports[name](), this.frames);
  }

  get frames() {
    return this.exports.AnalysisClipFrames();
  }

  get rate() {
    return this.exports.AnalysisClipRate();
  }

  // The host's --waveform-bytes, --spectrum and --gain.
  configure({ waveform = "twos", spectrum = "linear", gain = 1 } = {}) {
    this.exports.AnalysisConfigure(waveform === "offset" ? 1 : 0, spectrum === "db" ? 1 : 0, gain);
  }

  // The built-in demo piece (`morvane demo`) as the clip.
  loadDemo() {
    this.exports.AnalysisLoadDemo();
  }

  // The settings keys in the order OpenSettings reads them: [{ name, value }],
  // each value as the module reads it from `ini` (bytes; its default when
  // missing or when `ini` is empty).
  settingsValues(ini = new Uint8Array()) {
    const address = this.exports.AnalysisFileBuffer(ini.length);
    new Uint8Array(this.exports.memory.buffer, address, ini.length).set(ini);
    const memory = new Uint8Array(this.exports.memory.buffer);
    const keys = [];
    for (let index = 0; index < this.exports.SettingsKeyCount(); ++index) {
      const name = this.exports.SettingsKeyName(index);
      const text = new TextDecoder().decode(memory.subarray(name, memory.indexOf(0, name)));
      keys.push({ name: text, value: this.exports.SettingsValue(ini.length, index) >>> 0 });
    }
    return keys;
  }

  // The FrameData at a whole sample position.
  frame(position) {
    this.exports.AnalysisFrame(position);
    return new Uint8Array(this.exports.memory.buffer, this.exports.AnalysisFrameData(), 1540);
  }
}

export async function loadFrameAnalysis(bytes) {
  const { instance } = await WebAssembly.instantiate(bytes, {});
  return new FrameAnalysis(instance);
}
