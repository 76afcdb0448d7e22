// Render with random audio and sizes, extreme sizes and pitches, and the
// settings that push coordinates out of range.
#include <climits>

#include "tools/validator/checks.h"

namespace morvane::validator {
namespace {

constexpr int kRandomFrames = 10000;

// Mostly frames; now and then another entry point, or settings from a
// random sample file, so that frames meet every state.
void RandomFrames(Session& session) {
    if (!session.Load()) {
        return;
    }
    const std::vector<std::string> texts = SampleIniTexts(session.rng());
    for (int i = 0; i < kRandomFrames; ++i) {
        switch (session.RandomIn(0, 99)) {
            case 0:
                session.OpenSettings(
                    session.WriteIni("host.ini", texts[session.rng()() % texts.size()]));
                break;
            case 1:
                session.Initialize();
                break;
            case 2:
                session.SaveSettings();
                break;
            default:
                break;
        }
        session.Render(session.RandomShape(), session.RandomFrame());
        if (session.failures() > 0) {
            return;  // the first failures tell the story; replay with the seed
        }
    }
}

void ExtremeSizes(Session& session) {
    static constexpr BufferLayout kShapes[] = {
        {0, 0, 0},          {1, 1, 1},
        {1, 1, -1},         {1, 1, 2},
        {2, 1, 2},          {1, 2, 1},
        {3, 3, 4},          {5, 7, -9},
        {-1, -1, INT_MIN},  {-5, 100, 7},
        {100, -5, 100},     {INT_MAX, 0, INT_MAX},
        {0, INT_MAX, -1},   {INT_MIN, INT_MIN, INT_MIN},
        {1, 4096, 1},       {4096, 1, -4096},
        {4097, 3, 4099},    {1921, 1081, -1925},
        {4000, 3000, 4000},
    };
    const std::string huge = session.WriteIni("huge.ini", "[Morvane]\nDrawRatio=4294967295\n");
    const std::string zero = session.WriteIni("zero.ini", "[Morvane]\nDrawRatio=0\n");
    const std::string normal = session.WriteIni("host.ini", "[Morvane]\n");
    if (!session.Load()) {
        return;
    }
    // Before any settings (eye inside the ball), then each extreme scale.
    for (const std::string& ini : {std::string(), huge, zero, normal}) {
        if (!ini.empty()) {
            session.OpenSettings(ini);
        }
        for (const BufferLayout& shape : kShapes) {
            session.Render(shape, session.RandomFrame());
        }
    }
}

}  // namespace

void AddRenderChecks(std::vector<Check>& checks) {
    checks.push_back({"render", "random_frames",
                      "10,000 frames of random audio and sizes among the other calls",
                      RandomFrames});
    checks.push_back({"render", "extreme_sizes",
                      "sizes 0, 1, negative, huge and odd pitches at every drawing scale",
                      ExtremeSizes});
}

}  // namespace morvane::validator
