#include "host/run/sound_track_encoding.h"

#include <pthread.h>

#include <csignal>
#include <utility>

#include "host/run/run_setup.h"

namespace morvane::host {
namespace {

// Thrown into the thread by its audio source once the encoding is
// abandoned; never leaves the thread.
struct Abandoned {};

// Blocks the signals the host stops on while a thread is created, so that
// the new thread starts with them blocked and they reach the main thread,
// whose waits are the ones that must wake; the thread still sees a stop
// through the stop notice its waits watch.
class SignalsBlockedHere {
  public:
    SignalsBlockedHere() {
        sigset_t stopping;
        sigemptyset(&stopping);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            sigaddset(&stopping, signal);
        }
        pthread_sigmask(SIG_BLOCK, &stopping, &before_);
    }
    ~SignalsBlockedHere() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    SignalsBlockedHere(const SignalsBlockedHere&) = delete;
    SignalsBlockedHere& operator=(const SignalsBlockedHere&) = delete;

  private:
    sigset_t before_{};
};

std::thread StartBlocked(SoundTrackEncoding* encoding, void (SoundTrackEncoding::*run)()) {
    const SignalsBlockedHere blocked;
    return std::thread(run, encoding);
}

}  // namespace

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
