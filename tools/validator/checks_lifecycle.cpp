// Loading, the descriptor, call orders, unloading and loading again, and
// calls from another thread.
#include <algorithm>
#include <array>
#include <cstring>
#include <thread>

#include "tools/validator/checks.h"

namespace morvane::validator {
namespace {

constexpr BufferLayout kSmall{64, 48, 64};
// Rows here are 83 pixels apart for a width of 80, so these frames cover a pitch that differs from
// the width; in kSmall the two are equal.
constexpr BufferLayout kPadded{80, 60, 83};

// A fixed run of calls whose pixels a fresh process can reproduce: frames
// before any OpenSettings, the settings, then more frames.
std::uint64_t ScriptedFrames(Session& session, const std::string& ini, std::uint64_t seed) {
    // A generator of its own, rather than session.rng(), makes the frames depend on seed alone and
    // not on what the session drew earlier.
    std::mt19937_64 rng(seed);
    std::uint64_t digest = kHashStart;
    for (int i = 0; i < 3; ++i) {
        // Each digest is the start value of the next, so one number stands for all eight frames in
        // their order.
        digest = HashPixels(digest, session.Render(kSmall, MakeRandomFrame(rng)));
    }
    session.OpenSettings(ini);
    for (int i = 0; i < 5; ++i) {
        digest = HashPixels(digest, session.Render(kPadded, MakeRandomFrame(rng)));
    }
    return digest;
}

void QueryModuleTwice(Session& session) {
    if (!session.Load()) {
        return;
    }
    const ModuleInfo* first = session.info();
    // Session::Load called QueryModule once; a second call, through a
    // second dlopen of the same file, must give the same record.
    host::ModuleLibrary again(session.paths().module);
    // A dlopen of a file that is already loaded gives the same mapping, so the records can be
    // compared by address. Query() adds one more call, which catches a module that hands out a new
    // record each time.
    if (first != &again.info() || first != again.Query()) {
        session.Fail("load", "QueryModule returned two different records");
    }
    if (first->Version != 0 || first->Flags != 7) {
        session.Fail("load", "descriptor reads Version " + std::to_string(first->Version) +
                                 ", Flags " + std::to_string(first->Flags) + " (expected 0, 7)");
    }
    // The null test has to come first, because strcmp must not be given a null pointer.
    if (first->Name == nullptr || std::strcmp(first->Name, "morvane...") != 0) {
        session.Fail("load", "descriptor Name is not \"morvane...\"");
    }
    // The first load still draws once the second is gone.
    again.Unload();
    // dlopen counts its references, so closing the second handle leaves the module mapped for this
    // call.
    session.Render(kSmall, FrameData{});
}

void RenderBeforeOpenSettings(Session& session) {
    if (!session.Load()) {
        return;
    }
    // No settings are opened here, so every frame uses those the module starts with. The shapes
    // run from empty to 1920 by 1080 and include a negative pitch; drawing each three times lets
    // state kept between frames show up.
    for (const BufferLayout shape :
         {kSmall, BufferLayout{1, 1, 1}, BufferLayout{0, 0, 0}, BufferLayout{640, 480, -640},
          BufferLayout{1920, 1080, 1921}}) {
        for (int i = 0; i < 3; ++i) {
            session.Render(shape, session.RandomFrame());
        }
    }
}

void EveryOrder(Session& session) {
    const std::string ini = session.WriteIni("host.ini", SampleIniTexts(session.rng())[0]);
    // The array must start sorted: next_permutation steps through the orders in ascending sequence
    // and returns false after the last, so only a sorted start visits all 24.
    std::array<int, 4> order = {0, 1, 2, 3};
    do {
        // Loading inside the loop gives each order a newly loaded module, so nothing set by the
        // previous order carries over.
        if (!session.Load()) {
            return;
        }
        // The second round also covers the step from the last call back to the first. With order
        // 0, 1, 2, 3 the calls run 0 1 2 3 0 1 2 3, so Initialize is tried after OpenSettings too.
        for (int round = 0; round < 2; ++round) {
            for (const int call : order) {
                switch (call) {
                    case 0:
                        session.Initialize();
                        break;
                    case 1:
                        session.Render(session.RandomShape(), session.RandomFrame());
                        break;
                    case 2:
                        session.SaveSettings();
                        break;
                    default:
                        session.OpenSettings(ini);
                        break;
                }
            }
        }
        session.Unload();
    } while (std::next_permutation(order.begin(), order.end()));
}

// Initialize and SaveSettings change nothing: the same frames with a
// thousand of each in between equal those of a fresh process without them.
void InitializeAndSaveMany(Session& session) {
    const std::string ini = session.WriteIni("host.ini", SampleIniTexts(session.rng())[0]);
    const std::uint64_t seed = session.rng()();
    // The child runs before this session loads the module. A forked process inherits its parent's
    // mappings, so forking after Load would hand the child a module already in use instead of a
    // new one.
    const auto fresh = DigestInFreshProcess(
        session, "state", [&](Session& other) { return ScriptedFrames(other, ini, seed); });
    if (!session.Load()) {
        return;
    }
    for (int i = 0; i < 1000; ++i) {
        session.Initialize();
        session.SaveSettings();
    }
    // From here on the frames must mirror ScriptedFrames exactly: same seed, three kSmall frames,
    // the settings, then five kPadded frames. A change to the sequence there has to be repeated
    // here, or the digests differ for no fault of the module.
    std::mt19937_64 rng(seed);
    std::uint64_t digest = kHashStart;
    for (int i = 0; i < 3; ++i) {
        digest = HashPixels(digest, session.Render(kSmall, MakeRandomFrame(rng)));
        session.Initialize();
        session.SaveSettings();
    }
    session.OpenSettings(ini);
    for (int i = 0; i < 5; ++i) {
        session.Initialize();
        digest = HashPixels(digest, session.Render(kPadded, MakeRandomFrame(rng)));
        session.SaveSettings();
    }
    // An empty fresh means the child failed, which DigestInFreshProcess has already recorded, so
    // there is nothing to compare.
    if (fresh && *fresh != digest) {
        session.Fail("state", "Initialize or SaveSettings changed what Render draws");
    }
}

// After any use, dlclose and a new dlopen give the module of a fresh
// process: the same pixels for the same calls.
void ReloadMatchesFreshProcess(Session& session) {
    const std::string ini = session.WriteIni("host.ini", SampleIniTexts(session.rng())[0]);
    const std::uint64_t seed = session.rng()();
    const auto fresh = DigestInFreshProcess(
        session, "reload", [&](Session& other) { return ScriptedFrames(other, ini, seed); });
    for (int cycle = 0; cycle < 3; ++cycle) {
        if (!session.Load()) {
            return;
        }
        session.Initialize();
        session.OpenSettings(ini);
        // Fifty random frames after OpenSettings move the module away from its starting state, so
        // that anything surviving the unload would alter the scripted frames below.
        for (int i = 0; i < 50; ++i) {
            session.Render(session.RandomShape(), session.RandomFrame());
        }
        session.SaveSettings();
        session.Unload();
        // This second load of the cycle is the one under test. ScriptedFrames draws three frames
        // before it opens the settings, so settings left over from the first load would show in
        // the digest.
        if (!session.Load()) {
            return;
        }
        const std::uint64_t digest = ScriptedFrames(session, ini, seed);
        session.Unload();
        if (fresh && *fresh != digest) {
            session.Fail("reload", "after unload and load, cycle " + std::to_string(cycle) +
                                       ", the frames differ from a fresh process's");
        }
    }
}

void LoadManyTimes(Session& session) {
    for (int i = 0; i < 25; ++i) {
        if (!session.Load()) {
            return;
        }
        // Drawing once per cycle makes the module do some work between load and unload, instead of
        // only being mapped and dropped.
        session.Render(kSmall, session.RandomFrame());
        session.Unload();
    }
}

// Render from another thread, one call at a time: the same pixels as the
// same calls on the main thread of a fresh process, and no thread left.
void RenderFromAnotherThread(Session& session) {
    const std::string ini = session.WriteIni("host.ini", SampleIniTexts(session.rng())[0]);
    const std::uint64_t seed = session.rng()();
    // Both processes run this one lambda, so their call sequences cannot drift apart; only
    // useThreads differs, false in the child and true here.
    auto script = [&](Session& target, bool useThreads) {
        std::mt19937_64 rng(seed);
        std::uint64_t digest = kHashStart;
        for (int i = 0; i < 12; ++i) {
            const FrameData frame = MakeRandomFrame(rng);
            // Frames 0 to 3 use the initial settings and frames 4 to 11 those of the file, so both
            // states are drawn from both threads.
            if (i == 4) {
                target.OpenSettings(ini);
            }
            std::vector<std::uint32_t> pixels;
            // Odd frames go to a new thread and even ones stay on the caller's, so control
            // alternates: 0 here, 1 there, 2 here, up to 11 there.
            if (useThreads && i % 2 == 1) {
                std::thread other([&] { pixels = target.Render(kPadded, frame); });
                // Joining at once keeps calls from overlapping. It also guarantees that pixels is
                // fully written before it is hashed, and that the locals captured by reference
                // outlive the thread.
                other.join();
            } else {
                pixels = target.Render(kPadded, frame);
            }
            digest = HashPixels(digest, pixels);
        }
        return digest;
    };
    const auto fresh = DigestInFreshProcess(session, "thread-call",
                                            [&](Session& other) { return script(other, false); });
    if (!session.Load()) {
        return;
    }
    const std::uint64_t digest = script(session, true);
    if (fresh && *fresh != digest) {
        session.Fail("thread-call", "frames rendered from another thread differ");
    }
}

}  // namespace

void AddLoadChecks(std::vector<Check>& checks) {
    // Position in the list is running order, and the group and name together form the full name,
    // so that pair should stay unique.
    checks.push_back({"load", "query_module_twice",
                      "RTLD_NOW | RTLD_LOCAL load; QueryModule twice gives one descriptor",
                      QueryModuleTwice});
    checks.push_back({"load", "load_many_times", "25 load, render, unload cycles", LoadManyTimes});
}

void AddLifecycleChecks(std::vector<Check>& checks) {
    checks.push_back({"lifecycle", "render_before_open_settings",
                      "Render with the initial settings, many sizes", RenderBeforeOpenSettings});
    checks.push_back({"lifecycle", "every_order",
                      "all 24 orders of the entry points, each twice, in fresh loads", EveryOrder});
    checks.push_back({"lifecycle", "initialize_and_save_many",
                      "1000 Initialize and SaveSettings calls change no pixel",
                      InitializeAndSaveMany});
    checks.push_back({"lifecycle", "reload_matches_fresh_process",
                      "after unload and load the module draws as in a fresh process",
                      ReloadMatchesFreshProcess});
    checks.push_back({"lifecycle", "render_from_another_thread",
                      "Render on another thread draws the same and leaves no thread",
                      RenderFromAnotherThread});
}

}  // namespace morvane::validator
