// Reads the listing that tests/web/programs/analysis_reference writes: per
// WAV fixture, the analysis options and the host's FrameData per frame.
export function parseAnalysisListing(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let at = 0;
  const take = (count) => bytes.subarray((at += count) - count, at);
  const u32 = () => view.getUint32((at += 4) - 4, true);
  if (new TextDecoder().decode(take(4)) !== "MVAN") throw new Error("not an analysis listing");
  const cases = [];
  for (let count = u32(); count > 0; --count) {
    const name = new TextDecoder().decode(take(u32()));
    const waveform = take(1)[0] === 1 ? "offset" : "twos";
    const spectrum = take(1)[0] === 1 ? "db" : "linear";
    const gain = view.getFloat64((at += 8) - 8, true);
    const frames = [];
    for (let n = u32(); n > 0; --n) {
      const position = Number(view.getBigInt64((at += 8) - 8, true));
      frames.push({ position, data: take(1540) });
    }
    cases.push({ name, options: { waveform, spectrum, gain }, frames });
  }
  return cases;
}
