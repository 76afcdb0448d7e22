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

export class MorvaneModule {
  constructor(instance) {
    this.exports = instance.exports;
    this.exports._initialize(); // constructs the scene objects, as loading does natively
    const info = this.exports.QueryModule();
    const view = new DataView(this.exports.memory.buffer);
    const word = (index) => view.getInt32(info + 4 * index, true);
    this.version = word(0);
    this.flags = word(2);
    const name = new Uint8Array(this.exports.memory.buffer, word(1));
    this.name = new TextDecoder("latin1").decode(name.subarray(0, name.indexOf(0)));
    const table = this.exports.__indirect_function_table;
    [this.initialize, this.renderEntry, this.saveSettings, this.openSettingsEntry] = [3, 4, 5, 6].map(
      (index) => table.get(word(index)),
    );
  }

  get memory() {
    return this.exports.memory;
  }

  // Writes the INI text (a string or bytes) where OpenSettings reads it, then
  // calls OpenSettings. Returns its result (always 1).
  openSettings(text) {
    const bytes = typeof text === "string" ? new TextEncoder().encode(text) : text;
    const record = this.exports.MorvaneSettingsText.value;
    const room = new Uint8Array(this.memory.buffer, record + 4, Math.min(bytes.length, 1 << 20));
    room.set(bytes.subarray(0, room.length));
    new DataView(this.memory.buffer).setUint32(record, bytes.length, true);
    return this.openSettingsEntry(0);
  }

  // The FrameData record that render() passes. Fill it before each frame;
  // take a new view after the memory grows (reservePixels may grow it).
  frameData() {
    return new Uint8Array(this.memory.buffer, this.exports.MorvaneFrameData.value, FRAME_DATA_BYTES);
  }

  // Room for pixel buffers: the address of at least `bytes` bytes.
  reservePixels(bytes) {
    const address = this.exports.MorvaneReservePixels(bytes);
    if (address === 0) throw new RangeError(`no room for ${bytes} bytes of pixels`);
    return address;
  }

  render(pixelsAddress, width, height, pitch) {
    return this.renderEntry(pixelsAddress, width, height, pitch, this.exports.MorvaneFrameData.value);
  }

  // Drawn words (rows packed) to RGBA bytes for a canvas, where they
  // changed; the drawn words become `background`. `full` converts every row.
  // Returns the changed rows as { first, end } (end exclusive; empty when none).
  present(drawnAddress, rgbaAddress, width, height, background, full = false) {
    const rows = this.exports.MorvanePresent(drawnAddress, rgbaAddress, width, height, background, full ? 1 : 0);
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
