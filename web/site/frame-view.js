// The module's picture on a canvas: the module draws into a buffer in its
// own memory, MorvanePresent turns the 0xAARRGGBB words into a canvas's RGBA
// bytes in wasm (and clears the buffer for the next frame) in the rows where
// the picture changed, and putImageData uploads those rows. No JavaScript
// touches a pixel.
//
// The buffers live in the module's pixel room, which grows in place by what
// a larger picture lacks and is reused by a smaller one: any sequence of
// sizes keeps drawing, and the memory holds at most the largest picture's
// buffers. The canvas keeps its size between calls that draw: the page
// stretches it to the window, so a resize while nothing is drawn (paused)
// shows the last picture stretched, as `morvane play` does.

export const BACKGROUND = 0xff000000; // black, the morvane host's default
export const MAX_SIDE = 8192; // the morvane host's largest canvas side, and the rows MorvanePresent tracks

export class FrameView {
  // transparent: the background shows what lies under the page (the overlay).
  constructor(canvas, module, { transparent = false } = {}) {
    this.canvas = canvas;
    this.module = module;
    this.transparent = transparent;
    this.context = canvas.getContext("2d", { alpha: transparent });
    this.width = 0;
    this.height = 0;
    this.image = null;
  }

  // Makes the picture width x height pixels (each side clamped to
  // 1..MAX_SIDE). False, with the picture as it was, when the module's memory
  // cannot hold that size.
  resize(width, height) {
    width = Math.min(Math.max(Math.round(width), 1), MAX_SIDE);
    height = Math.min(Math.max(Math.round(height), 1), MAX_SIDE);
    if (width === this.width && height === this.height) return true;
    const words = width * height;
    let drawn;
    try {
      drawn = this.module.reservePixels(words * 8); // the drawn words, then the RGBA bytes
    } catch (error) {
      if (error instanceof RangeError) return false;
      throw error;
    }
    this.drawn = drawn;
    this.rgba = drawn + words * 4;
    this.width = width;
    this.height = height;
    this.canvas.width = width;
    this.canvas.height = height;
    new Uint32Array(this.module.memory.buffer, this.drawn, words).fill(BACKGROUND);
    this.image = null;
    this.full = true; // the new bytes and the resized canvas hold nothing yet
    return true;
  }

  // Draws one frame from 1540 bytes of FrameData.
  draw(frameData) {
    this.module.frameData().set(frameData);
    this.module.render(this.drawn, this.width, this.height, this.width);
    const rows = this.module.present(this.drawn, this.rgba, this.width, this.height, BACKGROUND, this.full, this.transparent);
    this.full = false;
    // A view of the module's memory, made again when the memory grew or the size changed.
    if (this.image === null || this.image.data.buffer !== this.module.memory.buffer) {
      const bytes = new Uint8ClampedArray(this.module.memory.buffer, this.rgba, this.width * this.height * 4);
      this.image = new ImageData(bytes, this.width, this.height);
    }
    // Only the rows that changed go to the canvas; the rest already show.
    if (rows.end > rows.first) {
      this.context.putImageData(this.image, 0, 0, 0, rows.first, this.width, rows.end - rows.first);
    }
  }

  // A call on a buffer of width and height 0: the module turns its ball and
  // draws nothing.
  callEmpty(frameData) {
    this.module.frameData().set(frameData);
    this.module.render(0, 0, 0, 0);
  }
}
