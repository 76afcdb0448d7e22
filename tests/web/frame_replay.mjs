// Replays the cases that tests/web/programs/frame_reference recorded with
// the native module through morvane.wasm, and compares the digest of every
// frame. Runs in Node and in the page alike: it needs only a loaded
// MorvaneModule and the bytes of the recording.

const FRAME_DATA_BYTES = 1540;

class Reader {
  constructor(bytes) {
    this.bytes = bytes;
    this.view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    this.at = 0;
  }
  take(count) {
    const part = this.bytes.subarray(this.at, this.at + count);
    this.at += count;
    return part;
  }
  u8() { return this.view.getUint8((this.at += 1) - 1); }
  i32() { return this.view.getInt32((this.at += 4) - 4, true); }
  u32() { return this.view.getUint32((this.at += 4) - 4, true); }
  u64() { return this.view.getBigUint64((this.at += 8) - 8, true); }
}

// Every case of the recording, with its frames, as plain values.
export function parseRecording(bytes) {
  const input = new Reader(bytes);
  if (new TextDecoder().decode(input.take(4)) !== "MVFR") throw new Error("not a frame recording");
  const cases = [];
  for (let count = input.u32(); count > 0; --count) {
    const name = new TextDecoder().decode(input.take(input.u32()));
    const item = { name, width: input.i32(), height: input.i32(), pitch: input.i32() };
    Object.assign(item, { rows: input.u32(), margin: input.u32(), background: input.u32() });
    item.openSettings = input.u8() === 1;
    item.ini = input.take(input.u32());
    item.frames = [];
    for (let frames = input.u32(); frames > 0; --frames) {
      const frame = { width: input.i32(), height: input.i32(), pitch: input.i32() };
      frame.data = input.take(FRAME_DATA_BYTES);
      frame.digest = input.u64();
      item.frames.push(frame);
    }
    cases.push(item);
  }
  return cases;
}

// Plays every case in order through `module` (fresh from loadMorvaneModule,
// so that its ball starts where the native one did) and returns
// { frames, mismatches: [{ name, frame, expected, actual }] }.
export function replay(module, cases) {
  module.initialize();
  const mismatches = [];
  let frames = 0;
  for (const item of cases) {
    const rowWords = Math.max(Math.abs(item.pitch), 1);
    const words = 2 * item.margin + Math.max(item.rows, 1) * rowWords;
    const start = module.reservePixels(words * 4);
    if (item.openSettings) module.openSettings(item.ini);
    item.frames.forEach((frame, index) => {
      new Uint32Array(module.memory.buffer, start, words).fill(item.background);
      const firstRow = frame.pitch < 0 ? (Math.abs(frame.height) - 1) * Math.abs(frame.pitch) : 0;
      module.frameData().set(frame.data);
      module.render(start + 4 * (item.margin + firstRow), frame.width, frame.height, frame.pitch);
      const actual = module.digest(start, words);
      frames += 1;
      if (actual !== frame.digest) {
        mismatches.push({ name: item.name, frame: index, expected: frame.digest, actual });
      }
    });
  }
  module.saveSettings();
  return { frames, mismatches };
}
