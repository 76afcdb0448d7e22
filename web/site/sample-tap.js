// An AudioWorklet processor that passes its input through unchanged and
// sends the samples to the page, in blocks of BLOCK frames, for the
// analysis: how the page sees what the browser decoded (a song in a format
// it reads itself, live input) without holding more than a block here.
//
// Each message is { left, right } (Float32Arrays, transferred); a mono
// input sends its one channel as both.
const BLOCK = 2048;

class SampleTap extends AudioWorkletProcessor {
  constructor() {
    super();
    this.fresh();
  }

  fresh() {
    this.left = new Float32Array(BLOCK);
    this.right = new Float32Array(BLOCK);
    this.filled = 0;
  }

  process(inputs, outputs) {
    const input = inputs[0];
    const output = outputs[0];
    for (let channel = 0; channel < output.length; ++channel) {
      const from = input[Math.min(channel, input.length - 1)];
      if (from) output[channel].set(from);
    }
    if (input.length === 0) return true; // nothing connected or playing: no samples
    const left = input[0];
    const right = input[1] ?? input[0];
    for (let at = 0; at < left.length; ) {
      const count = Math.min(left.length - at, BLOCK - this.filled);
      this.left.set(left.subarray(at, at + count), this.filled);
      this.right.set(right.subarray(at, at + count), this.filled);
      this.filled += count;
      at += count;
      if (this.filled === BLOCK) {
        this.port.postMessage({ left: this.left, right: this.right }, [this.left.buffer, this.right.buffer]);
        this.fresh();
      }
    }
    return true;
  }
}

registerProcessor("sample-tap", SampleTap);
