// Where each frame's audio comes from: a clip that plays through the sound
// output, with the picture following the audio clock, or live input from
// the microphone or a shared tab. The analysis (analysis.wasm) holds the
// samples; both kinds of source only say which sample position to analyse.

export const RATE = 44100; // the morvane host's analysis rate
const SEEK_SECONDS = 5;
const LIVE_WINDOW = 1024; // samples kept of live input, as the morvane host keeps

export class AudioFileError extends Error {}

// Puts the samples of `file` (a File) into the analysis. WAV PCM at 44100 Hz
// is read as the morvane host reads it, bit for bit; anything else is
// decoded by the browser, resampled to 44100 Hz (its last bits can differ).
// Returns how the file was read.
export async function decodeAudioFile(file, analysis) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  const status = analysis.readWav(bytes);
  if (status === "read" && analysis.rate === RATE) return "WAV, read as the morvane host reads it";
  if (status === "beyond limits") {
    throw new AudioFileError(`${file.name}: beyond the morvane host's limits (64 channels, 1000 to 768000 Hz, four hours)`);
  }
  if (status === "no samples") throw new AudioFileError(`${file.name}: no audio samples in the file`);
  let decoded;
  try {
    decoded = await new OfflineAudioContext(2, 1, RATE).decodeAudioData(bytes.buffer.slice(0));
  } catch {
    throw new AudioFileError(`${file.name}: not an audio file this browser can decode`);
  }
  if (decoded.length === 0) throw new AudioFileError(`${file.name}: no audio samples in the file`);
  const left = decoded.getChannelData(0);
  analysis.setClip(left, decoded.numberOfChannels > 1 ? decoded.getChannelData(1) : left, RATE);
  return "decoded by the browser at 44100 Hz";
}

// Plays the analysis's clip; position() is the sample being heard.
export class ClipPlayer {
  constructor(analysis, latencyMs) {
    this.analysis = analysis;
    this.frames = analysis.frames;
    this.latencyMs = latencyMs;
    this.context = new AudioContext({ sampleRate: RATE, latencyHint: "interactive" });
    this.buffer = this.context.createBuffer(2, Math.max(this.frames, 1), RATE);
    this.buffer.copyToChannel(analysis.channel("AnalysisLeft"), 0);
    this.buffer.copyToChannel(analysis.channel("AnalysisRight"), 1);
    this.output = this.context.createGain(); // also feeds a recording
    this.output.connect(this.context.destination);
    this.origin = 0; // the sample the current playing started from
    this.startTime = 0;
    this.playing = false;
    this.node = null;
  }

  get seconds() {
    return this.frames / RATE;
  }

  // The context time of the sample that the speakers play now.
  heardTime() {
    const stamp = this.context.getOutputTimestamp?.();
    if (stamp && stamp.contextTime > 0) {
      return stamp.contextTime + Math.max(0, performance.now() - stamp.performanceTime) / 1000;
    }
    return this.context.currentTime - (this.context.outputLatency || this.context.baseLatency || 0);
  }

  position() {
    if (!this.playing) return this.origin;
    const played = Math.round((this.heardTime() - this.startTime) * RATE);
    const latency = Math.round((this.latencyMs * RATE) / 1000);
    // Within [origin, end]: just after a seek nothing from before it shows.
    return Math.min(Math.max(this.origin + played - latency, this.origin), this.frames);
  }

  get finished() {
    return this.playing && this.position() >= this.frames;
  }

  async play() {
    if (this.playing) return;
    if (this.origin >= this.frames) this.origin = 0;
    await this.context.resume();
    this.node = this.context.createBufferSource();
    this.node.buffer = this.buffer;
    this.node.connect(this.output);
    this.startTime = this.context.currentTime + 0.02;
    this.node.start(this.startTime, this.origin / RATE);
    this.playing = true;
  }

  pause() {
    if (!this.playing) return;
    this.origin = this.position();
    this.node.stop();
    this.node.disconnect();
    this.playing = false;
  }

  async toggle() {
    if (this.playing) this.pause();
    else await this.play();
  }

  async seekTo(sample) {
    const wasPlaying = this.playing;
    this.pause();
    this.origin = Math.min(Math.max(Math.round(sample), 0), this.frames);
    if (wasPlaying) await this.play();
  }

  seekBy(direction) {
    return this.seekTo(this.position() + direction * SEEK_SECONDS * RATE);
  }

  close() {
    this.pause();
    this.context.close();
  }
}

// Live input: each frame shows the newest 1024 samples, TimeStamp counts the
// milliseconds captured since the start, as `morvane play --capture` does.
export class LiveInput {
  static async open(kind, analysis) {
    const stream =
      kind === "tab"
        ? await navigator.mediaDevices.getDisplayMedia({ video: true, audio: true })
        : await navigator.mediaDevices.getUserMedia({ audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false } });
    const track = stream.getAudioTracks()[0];
    if (!track) {
      stream.getTracks().forEach((item) => item.stop());
      throw new AudioFileError("the shared tab or screen has no sound; share a tab and tick its audio");
    }
    return new LiveInput(stream, track, analysis);
  }

  constructor(stream, track, analysis) {
    this.stream = stream;
    this.label = track.label || "input";
    this.analysis = analysis;
    // At the host's analysis rate where the browser resamples live input;
    // some browsers only take it at the device's own rate.
    this.context = new AudioContext({ sampleRate: RATE });
    try {
      this.source = this.context.createMediaStreamSource(new MediaStream([track]));
    } catch {
      this.context.close();
      this.context = new AudioContext();
      this.source = this.context.createMediaStreamSource(new MediaStream([track]));
    }
    this.rate = this.context.sampleRate;
    const splitter = this.context.createChannelSplitter(2);
    this.source.connect(splitter);
    this.analysers = [0, 1].map(() => {
      const node = this.context.createAnalyser();
      node.fftSize = LIVE_WINDOW;
      return node;
    });
    const stereo = (track.getSettings().channelCount ?? 1) > 1;
    splitter.connect(this.analysers[0], 0);
    splitter.connect(this.analysers[1], stereo ? 1 : 0);
    this.output = this.source; // a recording takes the sound from here
    this.startTime = this.context.currentTime;
    this.paused = false;
    this.timeStamp = 0;
    analysis.setClip(new Float32Array(LIVE_WINDOW), new Float32Array(LIVE_WINDOW), this.rate);
    track.addEventListener("ended", () => (this.ended = true));
  }

  // Takes the newest samples into the analysis (unless paused) and returns
  // the position to analyse.
  update() {
    if (!this.paused) {
      this.analysers[0].getFloatTimeDomainData(this.analysis.channel("AnalysisLeft"));
      this.analysers[1].getFloatTimeDomainData(this.analysis.channel("AnalysisRight"));
      const captured = Math.round((this.context.currentTime - this.startTime) * this.rate);
      this.timeStamp = Math.floor((captured * 1000) / this.rate) >>> 0;
    }
    return LIVE_WINDOW;
  }

  async toggle() {
    this.paused = !this.paused;
  }

  close() {
    this.stream.getTracks().forEach((track) => track.stop());
    this.context.close();
  }
}
