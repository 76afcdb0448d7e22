// The boundary header compiles as C++ here and as C in module_abi_c.c; both
// compilers must lay the records out alike, as hosts built elsewhere do.
#include "abi/module_abi.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "tests/module/module_abi_c.h"

namespace {

// The values in c were computed by the C compiler, while the sizeof and offsetof on the right are
// evaluated by the C++ compiler in this file. A field added to MorvaneAbiLayout needs a line in
// both places.
TEST(ModuleAbi, CAndCxxAgreeOnTheLayout) {
    MorvaneAbiLayout c{};
    MorvaneAbiLayoutFromC(&c);
    EXPECT_EQ(c.frameDataSize, sizeof(FrameData));
    EXPECT_EQ(c.timeStamp, offsetof(FrameData, TimeStamp));
    EXPECT_EQ(c.waveform0, offsetof(FrameData, Waveform[0]));
    EXPECT_EQ(c.waveform1, offsetof(FrameData, Waveform[1]));
    EXPECT_EQ(c.spectrum0, offsetof(FrameData, Spectrum[0]));
    EXPECT_EQ(c.spectrum1, offsetof(FrameData, Spectrum[1]));
    EXPECT_EQ(c.moduleInfoSize, sizeof(ModuleInfo));
    EXPECT_EQ(c.version, offsetof(ModuleInfo, Version));
    EXPECT_EQ(c.name, offsetof(ModuleInfo, Name));
    EXPECT_EQ(c.flags, offsetof(ModuleInfo, Flags));
    EXPECT_EQ(c.initialize, offsetof(ModuleInfo, Initialize));
    EXPECT_EQ(c.render, offsetof(ModuleInfo, Render));
    EXPECT_EQ(c.saveSettings, offsetof(ModuleInfo, SaveSettings));
    EXPECT_EQ(c.openSettings, offsetof(ModuleInfo, OpenSettings));
    EXPECT_EQ(c.frameBufferSize, sizeof(FrameBuffer));
}

// The numbers add up without padding: a 4-byte time stamp, two waveforms of 512 bytes and two
// spectra of 256. That gives 4, 4 + 512 = 516, 516 + 512 = 1028, 1028 + 256 = 1284, and a total of
// 1284 + 256 = 1540.
TEST(ModuleAbi, FrameDataFieldsSitWhereHostsWriteThem) {
    MorvaneAbiLayout c{};
    MorvaneAbiLayoutFromC(&c);
    EXPECT_EQ(c.frameDataSize, 1540u);
    EXPECT_EQ(c.timeStamp, 0u);
    EXPECT_EQ(c.waveform0, 4u);
    EXPECT_EQ(c.waveform1, 516u);
    EXPECT_EQ(c.spectrum0, 1028u);
    EXPECT_EQ(c.spectrum1, 1284u);
}

// Offsets are counted in pointer-sized words so the test holds for 32-bit and 64-bit builds. With
// 8-byte pointers Name sits at 8, OpenSettings at 48, and the record takes 56 bytes.
TEST(ModuleAbi, ModuleInfoIsSevenWordsInOrder) {
    MorvaneAbiLayout c{};
    MorvaneAbiLayoutFromC(&c);
    const std::size_t word = sizeof(void*);
    EXPECT_EQ(c.moduleInfoSize, 7 * word);
    const std::size_t offsets[] = {c.version, c.name,         c.flags,       c.initialize,
                                   c.render,  c.saveSettings, c.openSettings};
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(offsets[i], i * word) << "field " << i;
    }
}

}  // namespace
