/*
 * Runs one encoder from a thread of its own while the caller does other work. The constructor
 * starts the thread, Encode drives the encoder to its end there, and Finish joins and rethrows
 * what Encode caught. failure_ needs no lock, as it is read only after the join.
 */
#include "host/run/sound_track_encoding.h"

#include <utility>

#include "host/process/interrupt.h"
#include "host/run/run_setup.h"

namespace morvane::host {
namespace {

// Thrown into the thread by its audio source once the encoding is
// abandoned; never leaves the thread.
struct Abandoned {};

// A new thread inherits its creator's signal mask, so blocking the signals just while the thread
// is created is enough.
std::thread StartBlocked(SoundTrackEncoding* encoding, void (SoundTrackEncoding::*run)()) {
    const StopSignalsBlocked blocked;
    return std::thread(run, encoding);
}

}  // namespace

// thread_ is the last member, so everything Encode uses is constructed before the thread starts.
SoundTrackEncoding::SoundTrackEncoding(const std::vector<std::string>& arguments,
                                       const std::filesystem::path& output,
                                       std::filesystem::path input, AudioStream& audio,
                                       const ChildAccess& access)
    : input_(std::move(input)),
      encoder_(
          arguments, output,
          [this, &audio] {
              if (abandoned_.load()) {
                  throw Abandoned{};
              }
              // The file's own samples; a block of the resampler's
              // tail alone brings none.
              while (!audio.Next().empty()) {
                  if (!audio.track().empty()) {
                      return std::as_bytes(audio.track());
                  }
              }
              return std::span<const std::byte>();
          },
          access),
      thread_(StartBlocked(this, &SoundTrackEncoding::Encode)) {}

SoundTrackEncoding::~SoundTrackEncoding() {
    if (thread_.joinable()) {
        abandoned_.store(true);
        thread_.join();
    }
}

void SoundTrackEncoding::Encode() {
    try {
        WithAudioFrom(input_, [this] { encoder_.Finish(); });
    } catch (...) {
        // An exception leaving the thread's function would terminate the program; Abandoned also
        // ends here.
        failure_ = std::current_exception();
    }
}

void SoundTrackEncoding::Finish() {
    thread_.join();
    if (failure_) {
        std::rethrow_exception(failure_);
    }
}

}  // namespace morvane::host
