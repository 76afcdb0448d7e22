// Loads morvane.wasm and drives it the way a native host drives
// Morvane.svp: QueryModule gives the ModuleInfo record in the module's
// memory, and the entry points are called through the function table at the
// indices that record holds. Shared by the page and by the Node tests.
//
//   const module = await loadMorvaneModule(bytes);   // ArrayBuffer or Uint8Array
//   module.openSettings("[Morvane]\nDrawRatio=600\n");
//   module.frameData().set(frameBytes);               // 1540 bytes
//   module.render(pixelsAddress, width, height, pitch);

const FRAME_DATA_BYTES = 1540;

// WebAssembly hands a 32-bit address to JavaScript as a signed number: past
// 2 GiB it would read as negative. Every address is read through this.
export const address = (value) => value >>> 0;

export class MorvaneModule {
  constructor(instance) {
    this.exports = instance.exports;
    this.exports._initialize(); // constructs the scene objects, as loading does natively
    const info = address(this.exports.QueryModule());
    const view = new DataView(this.exports.memory.buffer);
    const number = (index) => view.getInt32(info + 4 * index, true);
    const pointer = (index) => view.getUint32(info + 4 * index, true);
    this.version = number(0);
    this.flags = number(2);
    const name = new Uint8Array(this.exports.memory.buffer, pointer(1));
    this.name = new TextDecoder("latin1").decode(name.subarray(0, name.indexOf(0)));
    const table = this.exports.__indirect_function_table;
    [this.initialize, this.renderEntry, this.saveSettings, this.openSettingsEntry] = [3, 4, 5, 6].map(
      (index) => table.get(pointer(index)),
    );
  }

  get frameDataAddress() {
    return address(this.exports.MorvaneFrameData.value);
  }

  get memory() {
    return this.exports.memory;
  }

  // Writes the INI text (a string or bytes) where OpenSettings reads it, then
  // calls OpenSettings. Returns its result (always 1).
  openSettings(text) {
    const bytes = typeof text === "string" ? new TextEncoder().encode(text) : text;
    const record = address(this.exports.MorvaneSettingsText.value);
    const room = new Uint8Array(this.memory.buffer, record + 4, Math.min(bytes.length, 1 << 20));
    room.set(bytes.subarray(0, room.length));
    new DataView(this.memory.buffer).setUint32(record, bytes.length, true);
    return this.openSettingsEntry(0);
  }

  // The FrameData record that render() passes. Fill it before each frame;
  // take a new view after the memory grows (reservePixels may grow it).
  frameData() {
    return new Uint8Array(this.memory.buffer, this.frameDataAddress, FRAME_DATA_BYTES);
  }

  // Room for pixel buffers: the address of at least `bytes` bytes, the same
  // for every request (the room grows in place). RangeError when the memory
  // cannot grow that far; the room is then as it was.
  reservePixels(bytes) {
    const start = address(this.exports.MorvaneReservePixels(bytes));
    if (start === 0) throw new RangeError(`no room for ${bytes} bytes of pixels`);
    return start;
  }

  render(pixelsAddress, width, height, pitch) {
    return this.renderEntry(pixelsAddress, width, height, pitch, this.frameDataAddress);
  }

  // Drawn words (rows packed) to RGBA bytes for a canvas, where they
  // changed; the drawn words become `background`. `full` converts every row;
  // `transparent` makes the background's pixels transparent, the rest opaque.
  // Returns the changed rows as { first, end } (end exclusive; empty when none).
  present(drawnAddress, rgbaAddress, width, height, background, full = false, transparent = false) {
    const flags = (full ? 1 : 0) | (transparent ? 2 : 0);
    const rows = this.exports.MorvanePresent(drawnAddress, rgbaAddress, width, height, background, flags);
    return { first: rows & 0xffff, end: rows >>> 16 };
  }

  // 64-bit digest of `count` words, as a BigInt.
  digest(address, count) {
    return BigInt.asUintN(64, this.exports.MorvaneDigest(address, count));
  }
}

export async function loadMorvaneModule(bytes) {
  const { instance } = await WebAssembly.instantiate(bytes, {});
  return new MorvaneModule(instance);
}
