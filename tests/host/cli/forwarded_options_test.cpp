// What a parent morvane hands its segment and batch children: every run
// and video option parses back to what the parent parsed. Each case of the
// table is a command line; it is parsed, forwarded, and the forwarded
// words parsed again, and the options must be equal (all of their fields,
// by the defaulted comparison). And every option the commands offer must
// be given a value other than its default by some case, so that an option
// added later fails here until it has a case, and then until it is
// forwarded.
#include "host/run/forwarded_options.h"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

#include <set>
#include <string>
#include <vector>

#include "host/cli/command_options.h"

namespace morvane::host {
namespace {

struct Parsed {
    RunOptions run;
    VideoOptions video;
};

// The run and video options of a command, as `render` adds them.
struct OptionsApp {
    CLI::App app{"options"};
    Parsed parsed;
    OptionsApp() {
        AddRunOptions(app, parsed.run);
        AddVideoOptions(app, parsed.video);
    }
};

Parsed Parse(const std::vector<std::string>& words) {
    OptionsApp options;
    std::vector<std::string> argv{"morvane"};
    argv.insert(argv.end(), words.begin(), words.end());
    std::vector<char*> pointers;
    for (std::string& word : argv) {
        pointers.push_back(word.data());
    }
    options.app.parse(static_cast<int>(pointers.size()), pointers.data());
    return options.parsed;
}

struct OptionSet {
    std::string name;
    std::vector<std::string> words;
};

void PrintTo(const OptionSet& c, std::ostream* out) {
    *out << c.name;
}

// Absolute paths: the children get the parent's paths made absolute.
const std::vector<OptionSet> kOptionSets = {
    {"Defaults", {}},
    {"Frames",
     {"--size", "640x360", "--fps", "30000/1001", "--rate", "48", "--background", "#102030"}},
    {"Transparent", {"--transparent", "--background", "0x80FF0000", "--chroma", "444"}},
    {"Analysis", {"--waveform-bytes", "offset", "--spectrum", "db", "--gain", "0.1"}},
    {"Module",
     {"--module", "/opt/m.svp", "--settings", "/home/u/m.ini", "--module-time-limit", "0.25",
      "--module-memory-limit", "300"}},
    {"Video",
     {"--quality", "archive", "--crf", "16", "--preset", "slow", "--pipe-format", "bgra",
      "--pixel-scale", "2"}},
    {"Draft", {"--quality", "draft"}},
    {"Quiet", {"-q"}},
};

class ForwardedOptions : public ::testing::TestWithParam<OptionSet> {};

TEST_P(ForwardedOptions, ParseBackToTheSameOptions) {
    Parsed parent = Parse(GetParam().words);
    // As render hands its children the run: with the quality's frame rate.
    parent.run = RunWithQuality(parent.run, parent.video);
    std::vector<std::string> forwarded = ForwardedRunOptions(parent.run);
    const std::vector<std::string> video = ForwardedVideoOptions(parent.video);
    forwarded.insert(forwarded.end(), video.begin(), video.end());
    const Parsed child = Parse(forwarded);
    RunOptions expected = parent.run;
    expected.quiet = true;  // a child's progress goes to its parent
    // The parent has chosen the frame rate, and names it.
    expected.framesPerSecondGiven = true;
    if (expected.module.empty()) {
        expected.module = child.run.module;  // the default, resolved by the parent
    }
    EXPECT_EQ(child.run, expected);
    EXPECT_EQ(child.video, parent.video);
}

INSTANTIATE_TEST_SUITE_P(Sets, ForwardedOptions, ::testing::ValuesIn(kOptionSets),
                         [](const ::testing::TestParamInfo<OptionSet>& param) {
                             return param.param.name;
                         });

// Every option of the run and the video is set away from its default by
// some case of the table, so that none goes untested.
TEST(ForwardedOptions, EveryOptionHasACase) {
    std::set<std::string> given;
    for (const OptionSet& set : kOptionSets) {
        for (const std::string& word : set.words) {
            if (word.starts_with("-")) {
                given.insert(word);
            }
        }
    }
    OptionsApp options;
    for (const CLI::Option* option : options.app.get_options()) {
        if (option->get_name() == "--help") {
            continue;
        }
        bool covered = false;
        for (const std::string& name : option->get_lnames()) {
            covered = covered || given.count("--" + name) > 0;
        }
        for (const std::string& name : option->get_snames()) {
            covered = covered || given.count("-" + name) > 0;
        }
        EXPECT_TRUE(covered) << option->get_name() << " has no case in the table";
    }
}

}  // namespace
}  // namespace morvane::host
