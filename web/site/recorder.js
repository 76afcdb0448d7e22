// Saving what the page shows: a PNG of the current picture, and a WebM of
// the canvas with the sound that plays (MediaRecorder).
import { indexWebm } from "./webm-index.js";

export function download(blob, name) {
  const link = document.createElement("a");
  link.href = URL.createObjectURL(blob);
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

export function snapshot(canvas) {
  return new Promise((resolve, reject) => {
    canvas.toBlob((blob) => {
      if (!blob) reject(new Error("the picture cannot be saved as PNG"));
      else {
        download(blob, "morvane-snapshot.png");
        resolve(blob);
      }
    }, "image/png");
  });
}

const KEY_FRAME_MILLISECONDS = 1000;
const TYPES = ["video/webm;codecs=vp9,opus", "video/webm;codecs=vp8,opus", "video/webm"];

export class Recording {
  // sound: the MediaStream of the page's sound, recorded from the start
  // (silence while nothing plays) and on through every change of song.
  constructor(canvas, sound) {
    if (typeof MediaRecorder === "undefined") throw new Error("this browser cannot record (no MediaRecorder)");
    const type = TYPES.find((item) => MediaRecorder.isTypeSupported(item));
    if (!type) throw new Error("this browser cannot record WebM");
    const stream = canvas.captureStream(60);
    for (const track of sound.getAudioTracks()) stream.addTrack(track);
    this.chunks = [];
    // A key frame every second: a player seeking in the file starts there,
    // so it lands within a second of where it is sent. (A browser that
    // does not know the option ignores it.)
    this.recorder = new MediaRecorder(stream, { mimeType: type, videoKeyFrameIntervalDuration: KEY_FRAME_MILLISECONDS });
    this.recorder.addEventListener("dataavailable", (event) => {
      if (event.data.size > 0) this.chunks.push(event.data);
    });
    this.started = performance.now();
    this.recorder.start(1000);
  }

  get seconds() {
    return (performance.now() - this.started) / 1000;
  }

  // Stops and returns the WebM file as a Blob, with its duration and an
  // index of its key frames written in (webm-index.js), so that players show
  // its length and seek in it.
  stop() {
    const milliseconds = performance.now() - this.started;
    return new Promise((resolve) => {
      this.recorder.addEventListener("stop", async () => {
        const recorded = new Uint8Array(await new Blob(this.chunks).arrayBuffer());
        resolve(new Blob(indexWebm(recorded, milliseconds), { type: "video/webm" }));
      });
      this.recorder.stop();
    });
  }
}
