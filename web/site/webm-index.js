// Makes a browser's WebM recording seekable: MediaRecorder writes a file as
// a live stream, with no duration and no index, so that players show no
// length and can only seek by reading from the start. This writes the same
// clusters again, each with its size, behind a segment that states its own
// size, an Info element with the Duration, a SeekHead and, after the
// clusters, Cues: one cue per key frame of the video track, at its time,
// in its cluster.
//
//   indexWebm(bytes, milliseconds) -> [Uint8Array, ...], the parts of the
//   new file, for new Blob(parts). The duration is `milliseconds`, or the
//   time of the last block if that is later. A file that does not read as
//   WebM comes back unchanged.

const ID = {
  ebml: 0x1a45dfa3,
  segment: 0x18538067,
  seekHead: 0x114d9b74,
  seek: 0x4dbb,
  seekId: 0x53ab,
  seekPosition: 0x53ac,
  info: 0x1549a966,
  timecodeScale: 0x2ad7b1,
  duration: 0x4489,
  tracks: 0x1654ae6b,
  trackEntry: 0xae,
  trackNumber: 0xd7,
  trackType: 0x83,
  cluster: 0x1f43b675,
  timecode: 0xe7,
  simpleBlock: 0xa3,
  blockGroup: 0xa0,
  block: 0xa1,
  referenceBlock: 0xfb,
  cues: 0x1c53bb6b,
  cuePoint: 0xbb,
  cueTime: 0xb3,
  cueTrackPositions: 0xb7,
  cueTrack: 0xf7,
  cueClusterPosition: 0xf1,
  cueRelativePosition: 0xf0,
};
// The elements that may stand at the top of a segment: where a cluster of
// unknown size ends.
const SEGMENT_CHILDREN = new Set([0x114d9b74, 0x1549a966, 0x1654ae6b, 0x1f43b675, 0x1c53bb6b, 0x1254c367, 0x1043a770, 0x1941a469]);

class Reader {
  constructor(bytes) {
    this.bytes = bytes;
  }

  // An element's header at `at`: { id, size (null: unknown), data (its first byte) }.
  header(at) {
    const first = this.bytes[at];
    if (first === undefined || first === 0) return null;
    const idLength = Math.clz32(first) - 23;
    if (idLength > 4) return null;
    let id = 0;
    for (let i = 0; i < idLength; ++i) id = id * 256 + this.bytes[at + i];
    const sizeAt = at + idLength;
    const lead = this.bytes[sizeAt];
    if (lead === undefined || lead === 0) return null;
    const sizeLength = Math.clz32(lead) - 23;
    let size = lead & (0xff >> sizeLength);
    let unknown = size === 0xff >> sizeLength;
    for (let i = 1; i < sizeLength; ++i) {
      const byte = this.bytes[sizeAt + i];
      size = size * 256 + byte;
      unknown &&= byte === 0xff;
    }
    return { id, size: unknown ? null : size, data: sizeAt + sizeLength };
  }

  unsigned(from, to) {
    let value = 0;
    for (let i = from; i < to; ++i) value = value * 256 + this.bytes[i];
    return value;
  }

  // The children of [from, to) as headers with their end.
  *children(from, to) {
    for (let at = from; at < to; ) {
      const item = this.header(at);
      if (!item) return;
      const end = item.size === null ? to : item.data + item.size;
      yield { ...item, start: at, end: Math.min(end, to) };
      at = end;
    }
  }
}

function vint(value, length = 0) {
  let bytes = length || 1;
  while (!length && value >= 2 ** (7 * bytes) - 1) bytes += 1;
  const out = new Uint8Array(bytes);
  let rest = value;
  for (let i = bytes - 1; i >= 0; --i) {
    out[i] = rest % 256;
    rest = Math.floor(rest / 256);
  }
  out[0] |= 0x80 >> (bytes - 1);
  return out;
}

function idBytes(id) {
  const out = [];
  for (let rest = id; rest > 0; rest = Math.floor(rest / 256)) out.unshift(rest % 256);
  return Uint8Array.from(out);
}

function concat(parts) {
  const out = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  let at = 0;
  for (const part of parts) {
    out.set(part, at);
    at += part.length;
  }
  return out;
}

function element(id, ...payload) {
  const body = concat(payload);
  return concat([idBytes(id), vint(body.length), body]);
}

function unsigned(id, value, length = 0) {
  const bytes = [];
  for (let rest = value; rest > 0 || bytes.length === 0; rest = Math.floor(rest / 256)) bytes.unshift(rest % 256);
  while (bytes.length < length) bytes.unshift(0);
  return element(id, Uint8Array.from(bytes));
}

function float64(id, value) {
  const body = new Uint8Array(8);
  new DataView(body.buffer).setFloat64(0, value);
  return element(id, body);
}

export function indexWebm(bytes, milliseconds) {
  const reader = new Reader(bytes);
  const top = [...reader.children(0, bytes.length)];
  const ebml = top.find((item) => item.id === ID.ebml);
  const segment = top.find((item) => item.id === ID.segment);
  if (!ebml || !segment) return [bytes];

  let info = null;
  let tracks = null;
  const clusters = [];
  // Walks the segment's children; a cluster of unknown size ends at the
  // next element that belongs to the segment.
  for (let at = segment.data; at < segment.end; ) {
    const item = reader.header(at);
    if (!item) break;
    let end = item.size === null ? segment.end : Math.min(item.data + item.size, segment.end);
    if (item.id === ID.cluster) {
      if (item.size === null) {
        for (const child of reader.children(item.data, segment.end)) {
          if (SEGMENT_CHILDREN.has(child.id)) {
            end = child.start;
            break;
          }
          end = child.end;
        }
      }
      clusters.push({ data: item.data, end });
    } else if (item.id === ID.info) info = { ...item, start: at, end };
    else if (item.id === ID.tracks) tracks = { ...item, start: at, end };
    at = end;
  }
  if (!info || !tracks || clusters.length === 0) return [bytes];

  let scale = 1000000;
  const infoParts = [];
  for (const child of reader.children(info.data, info.end)) {
    if (child.id === ID.timecodeScale) scale = reader.unsigned(child.data, child.end);
    if (child.id !== ID.duration) infoParts.push(bytes.subarray(child.start, child.end));
  }
  let videoTrack = 1;
  for (const entry of reader.children(tracks.data, tracks.end)) {
    if (entry.id !== ID.trackEntry) continue;
    const fields = [...reader.children(entry.data, entry.end)];
    const type = fields.find((field) => field.id === ID.trackType);
    const number = fields.find((field) => field.id === ID.trackNumber);
    if (type && number && reader.unsigned(type.data, type.end) === 1) videoTrack = reader.unsigned(number.data, number.end);
  }

  // Each cluster's time, the latest block's, and where the video's key
  // frames are: a player that seeks starts decoding at one. (A recorder's
  // clusters need not start with one.)
  let lastBlock = 0;
  for (const cluster of clusters) {
    cluster.time = 0;
    cluster.keys = [];
    for (const child of reader.children(cluster.data, cluster.end)) {
      if (child.id === ID.timecode) cluster.time = reader.unsigned(child.data, child.end);
      const group = child.id === ID.blockGroup ? [...reader.children(child.data, child.end)] : null;
      const block = child.id === ID.simpleBlock ? child : group?.find((item) => item.id === ID.block);
      if (!block) continue;
      // A block: its track (a variable-length number), its time relative to
      // the cluster's (16 bits, signed), its flags.
      const trackLength = Math.clz32(bytes[block.data]) - 23;
      const track = reader.unsigned(block.data, block.data + trackLength) - 2 ** (7 * trackLength);
      const relative = new DataView(bytes.buffer, bytes.byteOffset + block.data + trackLength, 2).getInt16(0);
      const time = cluster.time + relative;
      lastBlock = Math.max(lastBlock, time);
      const key = group ? !group.some((item) => item.id === ID.referenceBlock) : (bytes[block.data + trackLength + 2] & 0x80) !== 0;
      if (track === videoTrack && key) cluster.keys.push({ time, offset: child.start - cluster.data });
    }
  }
  // Without a key frame anywhere (no video), each cluster's start is cued.
  if (clusters.every((cluster) => cluster.keys.length === 0)) {
    for (const cluster of clusters) cluster.keys.push({ time: cluster.time, offset: null });
  }
  const duration = Math.max((milliseconds * 1000000) / scale, lastBlock);

  const newInfo = element(ID.info, ...infoParts, float64(ID.duration, duration));
  const newTracks = bytes.subarray(tracks.start, tracks.end);
  // Positions are from the segment's first data byte; the seek head's are
  // written in 8 bytes, so that its size does not depend on them.
  const seekEntry = (id, position) => element(ID.seek, element(ID.seekId, idBytes(id)), unsigned(ID.seekPosition, position, 8));
  const seekHeadSize = element(ID.seekHead, seekEntry(ID.info, 0), seekEntry(ID.tracks, 0), seekEntry(ID.cues, 0)).length;
  let position = seekHeadSize + newInfo.length + newTracks.length;
  const clusterParts = [];
  const cuePoints = [];
  for (const cluster of clusters) {
    const header = concat([idBytes(ID.cluster), vint(cluster.end - cluster.data, 8)]);
    for (const key of cluster.keys) {
      const where = [unsigned(ID.cueTrack, videoTrack), unsigned(ID.cueClusterPosition, position)];
      if (key.offset !== null) where.push(unsigned(ID.cueRelativePosition, key.offset));
      cuePoints.push(element(ID.cuePoint, unsigned(ID.cueTime, key.time), element(ID.cueTrackPositions, ...where)));
    }
    clusterParts.push(header, bytes.subarray(cluster.data, cluster.end));
    position += header.length + (cluster.end - cluster.data);
  }
  const cues = element(ID.cues, ...cuePoints);
  const seekHead = element(
    ID.seekHead,
    seekEntry(ID.info, seekHeadSize),
    seekEntry(ID.tracks, seekHeadSize + newInfo.length),
    seekEntry(ID.cues, position),
  );
  const segmentSize = position + cues.length;
  return [bytes.subarray(ebml.start, ebml.end), idBytes(ID.segment), vint(segmentSize, 8), seekHead, newInfo, newTracks, ...clusterParts, cues];
}
