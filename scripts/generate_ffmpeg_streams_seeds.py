#!/usr/bin/env python3
"""Writes the seed corpus of fuzz/ffmpeg_streams_fuzzer.cpp: what ffmpeg
writes for the host when it decodes short coded files (FLAC, a FLAC with a
damaged frame, Ogg Vorbis, Opus, MP3, stereo), its WAV stream and its
packet times, cut into the fuzzer's records as they might come through the
two pipes.

    scripts/generate_ffmpeg_streams_seeds.py fuzz/corpus/ffmpeg_streams

The ffmpeg arguments are those of host/audio/ffmpeg_decoder.cpp
(FfmpegArguments): change both together. Needs ffmpeg with libvorbis,
libopus and libmp3lame (Debian's).
"""

import os
import subprocess
import sys
import tempfile

# The fuzzer's record tags (fuzz/ffmpeg_streams_fuzzer.cpp).
SAMPLES, TIMES, END, READ = 0, 1, 2, 3
# libFuzzer's -max_len in scripts/fuzz.sh.
MAX_SEED = 4096

# name: (encoder options, seconds, channels, rate)
SOURCES = {
    "flac": (["-c:a", "flac", "-frame_size", "64", "-f", "flac"], 0.05, 1, 8000),
    "flac-stereo": (["-c:a", "flac", "-frame_size", "64", "-f", "flac"], 0.02, 2, 8000),
    "vorbis": (["-c:a", "libvorbis", "-f", "ogg"], 0.05, 1, 8000),
    "opus": (["-c:a", "libopus", "-f", "ogg"], 0.01, 1, 48000),
    "mp3": (["-c:a", "libmp3lame", "-f", "mp3"], 0.05, 1, 8000),
}


def encode(folder, name, options, seconds, channels, rate):
    path = os.path.join(folder, name)
    subprocess.run(
        ["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
         f"sine=f=440:r={rate}:d={seconds}", "-ac", str(channels), *options, path],
        check=True)
    return path


def damaged(path):
    """The file with one byte flipped in a frame near its end (the
    muxer puts padding before the frames)."""
    with open(path, "rb") as file:
        data = bytearray(file.read())
    data[len(data) - 150] ^= 0xFF
    out = path + "-damaged"
    with open(out, "wb") as file:
        file.write(data)
    return out


def decode(path):
    """ffmpeg's standard output and its fd 3, as the host runs it."""
    times_read, times_write = os.pipe()

    def on_fd_3():
        os.dup2(times_write, 3)

    # Descriptor 3 is kept open in the child (pass_fds) once on_fd_3 has
    # made it the pipe.
    process = subprocess.Popen(
        ["ffmpeg", "-nostdin", "-v", "error", "-err_detect:a", "crccheck+explode",
         "-i", "file:" + path, "-map", "0:a:0", "-c:a", "pcm_f32le", "-f", "wav", "pipe:1",
         "-map", "0:a:0", "-c:a", "pcm_f32le", "-flush_packets", "1", "-f", "framecrc",
         "pipe:3"],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, preexec_fn=on_fd_3,
        pass_fds=(3, times_write))
    os.close(times_write)
    samples = process.stdout.read()
    if process.wait() != 0:
        sys.exit(f"{path}: ffmpeg failed")
    with os.fdopen(times_read, "rb") as times:
        return samples, times.read()


def records(samples, times, pieces):
    """The two outputs in turn, a piece of each at a time, the piece sizes
    taken in turn from `pieces`, then the end of both."""
    out = bytearray()
    at = [0, 0]
    turn = 0
    while at[0] < len(samples) or at[1] < len(times):
        for tag, data in ((TIMES, times), (SAMPLES, samples)):
            index = 0 if tag == SAMPLES else 1
            piece = pieces[turn % len(pieces)]
            chunk = data[at[index]:at[index] + piece]
            at[index] += len(chunk)
            if chunk:
                out += bytes([tag, len(chunk)]) + chunk
        turn += 1
    out += bytes([END, 0, END, 1])
    return bytes(out)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    corpus = sys.argv[1]
    os.makedirs(corpus, exist_ok=True)
    with tempfile.TemporaryDirectory() as folder:
        files = {name: encode(folder, name, *source) for name, source in SOURCES.items()}
        files["flac-damaged"] = damaged(files["flac"])
        for name, path in sorted(files.items()):
            samples, times = decode(path)
            for label, pieces, reads in (("whole", [255], None), ("pieces", [200, 37, 3], 63)):
                seed = records(samples, times, pieces)
                if reads is not None:
                    seed = bytes([READ, reads]) + seed
                if len(seed) > MAX_SEED:
                    sys.exit(f"{name}: {len(seed)} bytes, more than a seed may have")
                with open(os.path.join(corpus, f"seed-{name}-{label}"), "wb") as file:
                    file.write(seed)


if __name__ == "__main__":
    main()
