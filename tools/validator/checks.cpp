/*
 * Assembles the full check list and supplies two helpers that the checks share: a set of INI
 * inputs and a digest computed in a child process. The child loads the module anew, runs the
 * caller's script and prints the result, which the parent reads back from the captured output.
 * Callers replay the same calls in their own session and compare, so a script must depend only on
 * values fixed beforehand.
 */
#include "tools/validator/checks.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "tools/validator/child_process.h"

namespace morvane::validator {

std::vector<Check> AllChecks() {
    std::vector<Check> checks;
    AddLoadChecks(checks);
    AddLifecycleChecks(checks);
    AddSettingsChecks(checks);
    AddRenderChecks(checks);
    return checks;
}

std::vector<std::string> SampleIniTexts(std::mt19937_64& rng) {
    // Entry 0 must stay an ordinary, well-formed text, because several checks take it by index.
    // The UTF-16 entry passes its length, 2 bytes of mark plus 20 for ten characters, since a
    // plain C string would end at the first zero byte.
    std::vector<std::string> texts = {
        "[Morvane]\nBallColour=0x00FF00\nLeftColour=255\nRightColour=-1\nDrawRatio=450\n"
        "StrechBall=1\n",
        "[Morvane]\r\nDrawRatio=4294967295\r\nStrechBall=7\r\n",
        "[Morvane]\nDrawRatio=0\nStrechBall=0\n",
        "[Morvane]\nDrawRatio=100000\n",
        "\xEF\xBB\xBF[morvane]\n  drawratio = 2000 \n",
        std::string("\xFF\xFE[\0M\0o\0r\0v\0a\0n\0e\0]\0\n\0", 22),
        "[Other]\nDrawRatio=9\n",
        "",
        "[Morvane]\nBallColour=" + std::string(100000, '7') + "\n",
        std::string(4096, '['),
        "[Morvane\nDrawRatio=\"12\"\n;DrawRatio=1\nDrawRatio\n",
    };
    std::string noise(static_cast<std::size_t>(rng() % 512), '\0');
    for (char& c : noise) {
        c = static_cast<char>(rng());
    }
    texts.push_back("[Morvane]\n" + noise);
    texts.push_back(noise);
    return texts;
}

std::optional<std::uint64_t> DigestInFreshProcess(
    Session& session, const std::string& tag,
    const std::function<std::uint64_t(Session&)>& script) {
    constexpr int kLimitSeconds = 60;
    const SessionPaths paths = session.paths();
    const ChildOutcome outcome = RunInChild(
        [&]() {
            Session fresh(paths, 0);
            fresh.ShareFilesOf(session);
            if (!fresh.Load()) {
                return 2;
            }
            const std::uint64_t digest = script(fresh);
            fresh.Unload();
            fresh.CheckFiles("in the fresh process");
            std::printf("digest %" PRIu64 "\n", digest);
            return fresh.failures() == 0 ? 0 : 1;
        },
        kLimitSeconds);
    // Searching from the end skips earlier output that happens to hold the same word; the 7 added
    // below is the length of "digest ".
    const std::size_t at = outcome.output.rfind("digest ");
    if (!outcome.Succeeded() || at == std::string::npos) {
        session.Fail(tag, "the fresh process failed (" + outcome.Describe(kLimitSeconds) +
                              "): " + outcome.output);
        return std::nullopt;
    }
    return std::strtoull(outcome.output.c_str() + at + 7, nullptr, 10);
}

}  // namespace morvane::validator
