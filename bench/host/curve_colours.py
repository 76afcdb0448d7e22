#!/usr/bin/env python3
"""The colour of the module's curves in a video frame against the same
frame drawn as a PNG: for each of the two curve colours, the pixels the
PNG shows in exactly that colour, averaged in the decoded video frame, and
their mean distance from it (RGB, 0-255 a channel).

Usage: curve_colours.py PNG VIDEO FRAME SCALE
  PNG    the drawing (snapshot), SCALE times smaller than the video
  VIDEO  the video; FRAME its frame index
Prints: left_r left_g left_b left_error right_r right_g right_b right_error
"""
import subprocess
import sys

LEFT = (0, 192, 255)
RIGHT = (255, 192, 0)


def rgb(path, frame=None):
    """Width, height and rgb24 bytes of a PNG, or of a video's frame, as a
    player converts it: the tagged matrix, bilinear chroma."""
    select = [] if frame is None else ["-vf", f"select=eq(n\\,{frame})", "-vframes", "1"]
    convert = "scale=flags=bilinear+accurate_rnd+full_chroma_int,format=rgb24"
    if select:
        select[1] += "," + convert
    else:
        select = ["-vf", convert]
    probe = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                            "stream=width,height", "-of", "csv=p=0", "file:" + path],
                           capture_output=True, text=True, check=True).stdout.split(",")
    width, height = int(probe[0]), int(probe[1])
    data = subprocess.run(["ffmpeg", "-v", "error", "-i", "file:" + path, *select, "-f", "rawvideo",
                           "-pix_fmt", "rgb24", "-"], capture_output=True, check=True).stdout
    return width, height, data


def main():
    png, video, frame, scale = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    pw, ph, drawn = rgb(png)
    vw, vh, shown = rgb(video, frame)
    assert (pw * scale, ph * scale) == (vw, vh), (pw, ph, vw, vh)
    out = []
    for colour in (LEFT, RIGHT):
        sums = [0, 0, 0]
        error = 0.0
        count = 0
        for y in range(ph):
            for x in range(pw):
                i = 3 * (y * pw + x)
                if tuple(drawn[i:i + 3]) != colour:
                    continue
                # Every video pixel the drawn one became.
                for dy in range(scale):
                    for dx in range(scale):
                        j = 3 * ((y * scale + dy) * vw + x * scale + dx)
                        pixel = shown[j:j + 3]
                        for c in range(3):
                            sums[c] += pixel[c]
                        error += sum((pixel[c] - colour[c]) ** 2 for c in range(3)) ** 0.5
                        count += 1
        out += [round(s / count) for s in sums] + [round(error / count, 1)]
    print(" ".join(str(v) for v in out))


if __name__ == "__main__":
    main()
