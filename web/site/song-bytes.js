// A song's bytes for the player: from a file the user chose, or from an
// address (the overlay's &file=URL). Either gives its name, its size, its
// first MiB, any range of it on demand, and the address the audio element
// streams it from. A song behind an address is never fetched whole before
// it plays: where the server serves byte ranges (every common server
// does), the page reads the parts it needs as it would read a file; where
// it does not, the page reads the first MiB alone, and the audio element
// streams the song as the browser decodes it.
import { AudioFileError } from "./audio-source.js";

export const HEAD_BYTES = 1 << 20;

export class FileBytes {
  constructor(file) {
    this.file = file;
    this.name = file.name;
    this.size = file.size;
    this.ranges = true;
    this.url = URL.createObjectURL(file);
  }

  head() {
    return this.read(0, HEAD_BYTES);
  }

  async read(from, to) {
    return new Uint8Array(await this.file.slice(from, to).arrayBuffer());
  }

  release() {
    URL.revokeObjectURL(this.url);
  }
}

// The first `count` bytes of a response's body, the rest left unread (the
// request is cancelled).
async function firstBytes(response, count) {
  const reader = response.body.getReader();
  const parts = [];
  let length = 0;
  while (length < count) {
    const { done, value } = await reader.read();
    if (done) break;
    parts.push(value);
    length += value.length;
  }
  reader.cancel();
  const bytes = new Uint8Array(Math.min(length, count));
  let at = 0;
  for (const part of parts) {
    bytes.set(part.subarray(0, bytes.length - at), at);
    at += Math.min(part.length, bytes.length - at);
  }
  return bytes;
}

export class AddressBytes {
  // Resolves once the first MiB has arrived; an address that cannot be
  // loaded gives an AudioFileError naming it as written.
  static async open(address) {
    const url = new URL(address, location.href);
    const name = decodeURIComponent(url.pathname.split("/").pop() || "song");
    const failed = (why) => new AudioFileError(`${address}: cannot be loaded (${why})`);
    let response;
    try {
      response = await fetch(url, { headers: { range: `bytes=0-${HEAD_BYTES - 1}` } });
    } catch (error) {
      throw failed(error.message);
    }
    if (!response.ok) throw failed(`${response.status} ${response.statusText}`);
    const total = /\/(\d+)$/.exec(response.headers.get("content-range") ?? "");
    const ranges = response.status === 206 && total !== null;
    const head = ranges ? new Uint8Array(await response.arrayBuffer()) : await firstBytes(response, HEAD_BYTES);
    const size = ranges ? Number(total[1]) : Number(response.headers.get("content-length")) || head.length;
    return new AddressBytes(url.href, name, size, head, ranges, failed);
  }

  constructor(url, name, size, head, ranges, failed) {
    this.url = url;
    this.name = name;
    this.size = size;
    this.ranges = ranges; // false: only head() can be read
    this.firstMiB = head;
    this.failed = failed;
  }

  async head() {
    return this.firstMiB;
  }

  async read(from, to) {
    const last = Math.min(to, this.size) - 1;
    const response = await fetch(this.url, { headers: { range: `bytes=${from}-${last}` } });
    if (response.status !== 206) throw this.failed(`${response.status} ${response.statusText}`);
    return new Uint8Array(await response.arrayBuffer());
  }

  release() {}
}
