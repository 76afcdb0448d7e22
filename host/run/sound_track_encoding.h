// The sound track of a video rendered in segments, encoded over the whole
// song while the segments are rendered.
//
// Encoded after them, at the join, it was a wait of its own that no core
// could share (about 12 s of AAC for ten minutes of sound, while the
// segments of a 10-minute 1080p video take two minutes on 15 cores);
// beside them it takes one core's share for that long. Its encoder is fed
// the host's own decoded samples from a thread: signals stay with the main
// thread, and the thread gives up at its next block of samples once the
// encoding is abandoned.
#ifndef MORVANE_HOST_RUN_SOUND_TRACK_ENCODING_H
#define MORVANE_HOST_RUN_SOUND_TRACK_ENCODING_H

#include <atomic>
#include <exception>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/audio/audio_stream.h"
#include "host/output/encoder_process.h"

namespace morvane::host {

class SoundTrackEncoding {
  public:
    // Starts `arguments` (an encoder reading the samples from the second
    // pipe) with every sample of `audio`, which belongs to the thread until
    // Finish; the encoder's errors name `output`, the audio's `input`.
    // The encoder also gets what access hands it (the descriptors of the
    // folder it writes in).
    SoundTrackEncoding(const std::vector<std::string>& arguments,
                       const std::filesystem::path& output, std::filesystem::path input,
                       AudioStream& audio, const ChildAccess& access = {});
    // Abandons an encoding not finished: its encoder is stopped and its
    // file may be partial.
    ~SoundTrackEncoding();
    SoundTrackEncoding(const SoundTrackEncoding&) = delete;
    SoundTrackEncoding& operator=(const SoundTrackEncoding&) = delete;

    // Waits for the encoder to finish the file; throws what the encoding
    // threw (HostError for the audio, OutputError, Interrupted).
    void Finish();

  private:
    void Encode();

    std::atomic<bool> abandoned_{false};
    std::filesystem::path input_;
    EncoderProcess encoder_;
    std::exception_ptr failure_{};
    std::thread thread_;
};

}  // namespace morvane::host

#endif  // MORVANE_HOST_RUN_SOUND_TRACK_ENCODING_H
