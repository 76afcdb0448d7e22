// The module's picture on a canvas: the module draws into a buffer in its
// own memory, MorvanePresent turns the 0xAARRGGBB words into a canvas's RGBA
// bytes in wasm (and clears the buffer for the next frame) in the rows where
// the picture changed, and putImageData uploads those rows. No JavaScript
// touches a pixel.

export const BACKGROUND = 0xff000000; // black, the morvane host's default
const MAX_SIDE = 8192; // the morvane host's largest canvas side, and the rows MorvanePresent tracks

export class FrameView {
  constructor(canvas, module) {
    this.canvas = canvas;
    this.module = module;
    this.context = canvas.getContext("2d", { alpha: false });
    this.width = 0;
    this.height = 0;
    this.image = null;
  }

  // Makes the picture width x height pixels (each side clamped to 1..8192).
  resize(width, height) {
    width = Math.min(Math.max(Math.round(width), 1), MAX_SIDE);
    height = Math.min(Math.max(Math.round(height), 1), MAX_SIDE);
    if (width === this.width && height === this.height) return;
    const words = width * height;
    this.drawn = this.module.reservePixels(words * 8); // the drawn words, then the RGBA bytes
    this.rgba = this.drawn + words * 4;
    this.width = width;
    this.height = height;
    this.canvas.width = width;
    this.canvas.height = height;
    new Uint32Array(this.module.memory.buffer, this.drawn, words).fill(BACKGROUND);
    this.image = null;
    this.full = true; // the new bytes and the resized canvas hold nothing yet
  }

  // Draws one frame from 1540 bytes of FrameData.
  draw(frameData) {
    this.module.frameData().set(frameData);
    this.module.render(this.drawn, this.width, this.height, this.width);
    const rows = this.module.present(this.drawn, this.rgba, this.width, this.height, BACKGROUND, this.full);
    this.full = false;
    // A view of the module's memory, made again only when the memory grew.
    if (this.image === null || this.image.data.buffer !== this.module.memory.buffer) {
      const bytes = new Uint8ClampedArray(this.module.memory.buffer, this.rgba, this.width * this.height * 4);
      this.image = new ImageData(bytes, this.width, this.height);
    }
    // Only the rows that changed go to the canvas; the rest already show.
    if (rows.end > rows.first) {
      this.context.putImageData(this.image, 0, 0, 0, rows.first, this.width, rows.end - rows.first);
    }
  }
}
