// The ffmpeg command line of a video. What each container's row puts in a
// real file is checked end to end (render_end_to_end_test.cpp).
#include "host/output/video_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace morvane::host {
namespace {

// The arguments for a video named by its extension, to an output whose
// name would read as an option.
std::vector<std::string> ArgumentsFor(const std::string& extension, bool transparent,
                                      const PipeFormat& pipe, std::optional<int> crf = {},
                                      FrameSize size = {640, 360},
                                      std::optional<Chroma> chroma = {}, FrameRate rate = 30) {
    VideoSettings settings;
    settings.size = size;
    settings.framesPerSecond = rate;
    settings.crf = crf;
    std::string refusal;
    const std::string output = "-out 'x'" + extension;
    std::optional<VideoChoice> choice = ChooseVideo(output, transparent, &refusal);
    EXPECT_TRUE(choice) << refusal;
    if (choice && chroma) {
        choice->chroma = *chroma;
    }
    return choice ? EncoderArguments(settings, *choice, pipe, output)
                  : std::vector<std::string>{"(refused)"};
}

// The value that follows an option in the vector, "" when it is missing;
// with from, the first occurrence after that argument.
std::string ValueOf(const std::vector<std::string>& arguments, const std::string& option,
                    const std::string& from = "") {
    auto start = arguments.begin();
    if (!from.empty()) {
        start = std::find(arguments.begin(), arguments.end(), from);
    }
    const auto found = std::find(start, arguments.end(), option);
    return found == arguments.end() || found + 1 == arguments.end() ? "" : *(found + 1);
}

TEST(EncoderArguments, PathsCarryTheFileProtocolSoNoNameIsAnOption) {
    const std::vector<std::string> arguments = ArgumentsFor(".mp4", false, kYuv420pPipe);
    EXPECT_EQ(arguments.front(), "ffmpeg");
    EXPECT_EQ(arguments.back(), "file:-out 'x'.mp4");
    for (const std::string& argument : arguments) {
        EXPECT_NE(argument, "-out 'x'.mp4");
    }
}

// The sound is the host's own samples from the second pipe: the input file
// is never read again, so its damage cannot fail the video.
TEST(EncoderArguments, AudioComesFromTheSecondPipeAsTheHostDecodedIt) {
    const std::vector<std::string> arguments = ArgumentsFor(".mp4", false, kYuv420pPipe);
    const auto second = std::find(arguments.begin(), arguments.end(), "pipe:3");
    ASSERT_NE(second, arguments.end());
    const std::vector<std::string> before(second - 7, second);
    EXPECT_EQ(before, (std::vector<std::string>{"-f", "f32le", "-ar", "44100", "-ac", "2", "-i"}));
    EXPECT_EQ(std::count_if(arguments.begin(), arguments.end(),
                            [](const std::string& a) { return a.starts_with("file:"); }),
              1);
}

TEST(EncoderArguments, FractionalRatesAreExact) {
    EXPECT_EQ(ValueOf(ArgumentsFor(".mp4", false, kYuv420pPipe, {}, {640, 360}, {},
                                   FrameRate(30000, 1001)),
                      "-framerate"),
              "30000/1001");
}

TEST(EncoderArguments, RawInputDescribesThePipedFrames) {
    const std::vector<std::string> yuv = ArgumentsFor(".mp4", false, kYuv420pPipe);
    EXPECT_EQ(ValueOf(yuv, "-f"), "rawvideo");
    EXPECT_EQ(ValueOf(yuv, "-pix_fmt"), "yuv420p");
    EXPECT_EQ(ValueOf(yuv, "-video_size"), "640x360");
    EXPECT_EQ(ValueOf(yuv, "-framerate"), "30");
    EXPECT_EQ(ValueOf(yuv, "-i"), "pipe:0");
    EXPECT_EQ(ValueOf(ArgumentsFor(".mp4", false, kBgraPipe), "-pix_fmt"), "bgra");
}

TEST(EncoderArguments, CrfOverridesTheDefaultWhereTheCodecHasOne) {
    EXPECT_EQ(ValueOf(ArgumentsFor(".webm", false, kYuv420pPipe), "-crf"), "31");
    EXPECT_EQ(ValueOf(ArgumentsFor(".webm", false, kYuv420pPipe, 40), "-crf"), "40");
    EXPECT_EQ(ValueOf(ArgumentsFor(".mov", true, kBgraPipe, 40), "-crf"), "");
}

TEST(EncoderArguments, PresetOnlyForTheCodecThatTakesOne) {
    EXPECT_EQ(ValueOf(ArgumentsFor(".mkv", false, kYuv420pPipe), "-preset"),
              DefaultQuality().preset);
    EXPECT_EQ(ValueOf(ArgumentsFor(".webm", false, kYuv420pPipe), "-preset"), "");
}

VideoChoice ChoiceFor(const std::string& name) {
    std::string refusal;
    const std::optional<VideoChoice> choice = ChooseVideo(name, false, &refusal);
    EXPECT_TRUE(choice) << refusal;
    return choice.value_or(VideoChoice{});
}

// A quality point gives H.264 its preset and CRF and VP9 its deadline,
// speed and CRF; --preset and --crf given beside it win.
TEST(EncoderArguments, QualityPointSetsEachCodecsSpeedAndCrfUnlessGiven) {
    for (const QualityPoint& point : QualityPoints()) {
        VideoSettings settings;
        settings.quality = &point;
        const std::vector<std::string> h264 =
            EncoderArguments(settings, ChoiceFor("a.mp4"), kYuv420pPipe, "a.mp4");
        EXPECT_EQ(ValueOf(h264, "-preset"), point.preset);
        EXPECT_EQ(ValueOf(h264, "-crf"), std::to_string(point.crf));
        EXPECT_EQ(ValueOf(h264, "-deadline"), "");
        for (const bool transparent : {false, true}) {
            std::string refusal;
            const VideoChoice webm = *ChooseVideo("a.webm", transparent, &refusal);
            const std::vector<std::string> vp9 =
                EncoderArguments(settings, webm, DefaultPipeFormat(webm), "a.webm");
            EXPECT_EQ(ValueOf(vp9, "-deadline"), point.vp9.deadline) << point.name;
            EXPECT_EQ(ValueOf(vp9, "-cpu-used"), std::to_string(point.vp9.cpuUsed)) << point.name;
            EXPECT_EQ(ValueOf(vp9, "-crf"), std::to_string(point.vp9.crf)) << point.name;
            EXPECT_EQ(ValueOf(vp9, "-row-mt"), "1");
            EXPECT_EQ(ValueOf(vp9, "-preset"), "");
        }
        settings.preset = "slower";
        settings.crf = 40;
        const std::vector<std::string> given =
            EncoderArguments(settings, ChoiceFor("a.mp4"), kYuv420pPipe, "a.mp4");
        EXPECT_EQ(ValueOf(given, "-preset"), "slower");
        EXPECT_EQ(ValueOf(given, "-crf"), "40");
        EXPECT_EQ(ValueOf(EncoderArguments(settings, ChoiceFor("a.webm"), kYuv420pPipe, "a.webm"),
                          "-crf"),
                  "40");
    }
}

// A segment of a video in parts carries the picture alone, with the same
// encoder settings as the whole would have; the threads only when asked.
TEST(EncoderArguments, PictureAloneForASegment) {
    VideoSettings settings;
    const VideoChoice choice = ChoiceFor("a.mp4");
    const std::vector<std::string> whole =
        EncoderArguments(settings, choice, kYuv420pPipe, "a.mp4", SoundTrack::Muxed);
    settings.threads = 3;
    const std::vector<std::string> part =
        EncoderArguments(settings, choice, kYuv420pPipe, "a.mp4", SoundTrack::None);
    EXPECT_EQ(std::find(part.begin(), part.end(), "pipe:3"), part.end());
    EXPECT_EQ(ValueOf(part, "-c:a"), "");
    EXPECT_EQ(ValueOf(part, "-threads"), "3");
    EXPECT_EQ(ValueOf(whole, "-threads"), "");
    for (const std::string option : {"-c:v", "-preset", "-crf", "-pix_fmt", "-colorspace"}) {
        EXPECT_EQ(ValueOf(part, option, "-c:v"), ValueOf(whole, option, "-c:v")) << option;
    }
}

// The sound track of a video in parts is encoded as a whole video's is,
// and the join copies it and the pictures without encoding anything.
TEST(JoinArguments, EncodesTheSoundOnceAndCopiesEverything) {
    const VideoSettings settings;
    const VideoChoice choice = ChoiceFor("a.mp4");
    const std::vector<std::string> sound = SoundTrackArguments(settings, choice, "-sound.mp4");
    const std::vector<std::string> whole =
        EncoderArguments(settings, choice, kYuv420pPipe, "-out.mp4");
    EXPECT_EQ(ValueOf(sound, "-i", "f32le"), "pipe:3");
    EXPECT_EQ(ValueOf(sound, "-c:v"), "");
    for (const std::string option : {"-ar", "-ac", "-c:a", "-b:a"}) {
        EXPECT_EQ(ValueOf(sound, option), ValueOf(whole, option)) << option;
    }
    EXPECT_EQ(sound.back(), "file:-sound.mp4");

    const std::vector<std::string> join =
        JoinArguments(settings, choice, "-l.txt", "-sound.mp4", "-out.mp4");
    EXPECT_EQ(ValueOf(join, "-f"), "concat");
    EXPECT_EQ(ValueOf(join, "-i"), "file:-l.txt");
    EXPECT_EQ(ValueOf(join, "-i", "concat"), ValueOf(join, "-i"));
    EXPECT_EQ(ValueOf(join, "-i", "file:-l.txt"), "file:-sound.mp4");
    EXPECT_EQ(ValueOf(join, "-c"), "copy");
    EXPECT_EQ(ValueOf(join, "-c:a"), "");
    EXPECT_EQ(std::find(join.begin(), join.end(), "pipe:3"), join.end());
    EXPECT_EQ(join.back(), "file:-out.mp4");
}

// What the encoder stores follows the chroma; the input stays the pipe's.
TEST(EncoderArguments, StoredPixelFormatFollowsTheChroma) {
    const std::vector<std::string> full =
        ArgumentsFor(".mp4", false, kYuv444pPipe, {}, {640, 360}, Chroma::Full);
    EXPECT_EQ(ValueOf(full, "-pix_fmt"), "yuv444p");
    EXPECT_EQ(ValueOf(full, "-pix_fmt", "-c:v"), "yuv444p");
    EXPECT_EQ(ValueOf(full, "-chroma_sample_location"), "");
    const std::vector<std::string> half = ArgumentsFor(".mp4", false, kBgraPipe);
    EXPECT_EQ(ValueOf(half, "-pix_fmt", "-c:v"), "yuv420p");
    EXPECT_EQ(ValueOf(half, "-chroma_sample_location"), "left");
    EXPECT_EQ(ValueOf(ArgumentsFor(".mov", true, kBgraPipe), "-pix_fmt", "-c:v"), "yuva444p10le");
}

TEST(PipeFormatOf, TheSettingsOrTheChoicesDefault) {
    std::string refusal;
    std::optional<VideoChoice> choice = ChooseVideo("a.mp4", false, &refusal);
    ASSERT_TRUE(choice);
    VideoSettings settings;
    EXPECT_EQ(&PipeFormatOf(settings, *choice), &kYuv420pPipe);
    choice->chroma = Chroma::Full;
    EXPECT_EQ(&PipeFormatOf(settings, *choice), &kYuv444pPipe);
    settings.pipeFormat = &kBgraPipe;
    EXPECT_EQ(&PipeFormatOf(settings, *choice), &kBgraPipe);
    // Transparent VP9 gets the host's planes with alpha; ProRes 4444 the
    // words, from which ffmpeg makes its 10-bit samples.
    settings.pipeFormat = nullptr;
    EXPECT_EQ(&PipeFormatOf(settings, *ChooseVideo("a.webm", true, &refusal)), &kYuva420pPipe);
    EXPECT_EQ(&PipeFormatOf(settings, *ChooseVideo("a.mov", true, &refusal)), &kBgraPipe);
}

}  // namespace
}  // namespace morvane::host
