// The samples the page holds of a song: what is held after each kind of
// store, and that a window reads held samples where they are and silence
// elsewhere.
#include "web/audio/sample_ring.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace morvane::web {
namespace {

// Sample values that say their own position.
std::vector<float> Run(std::int64_t first, std::size_t count, float sign = 1.0F) {
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        // A float holds whole numbers exactly up to 2^24 and the positions used here stay below
        // 90100, so no value is rounded.
        samples[i] = sign * static_cast<float>(first + static_cast<std::int64_t>(i));
    }
    return samples;
}

void Store(SampleRing& ring, std::int64_t first, std::size_t count) {
    // The right channel carries the negated position, so swapped channels would show up in the
    // reads.
    const std::vector<float> left = Run(first, count);
    const std::vector<float> right = Run(first, count, -1.0F);
    ring.Store(first, left.data(), right.data(), count);
}

// What must be held once the runs are stored in order: positions from start up to, but not
// including, end.
struct StoreCase {
    const char* name;
    std::vector<std::pair<std::int64_t, std::size_t>> runs;  // first, count
    std::int64_t start;
    std::int64_t end;
};

class SampleRingStores : public testing::TestWithParam<StoreCase> {};

TEST_P(SampleRingStores, HoldOneRunAndReadItsOwnSamples) {
    SampleRing ring(1000);  // rounds up to 1024
    ASSERT_EQ(ring.capacity(), 1024u);
    for (const auto& [first, count] : GetParam().runs) {
        Store(ring, first, count);
    }
    EXPECT_EQ(ring.start(), GetParam().start);
    EXPECT_EQ(ring.end(), GetParam().end);
    // Every window over the held run and a little around it.
    for (std::int64_t position = GetParam().start - 600; position <= GetParam().end + 600;
         position += 37) {
        AnalysisWindow window;
        window.position = position;
        ring.Fill(window);
        for (std::size_t i = 0; i < window.left.size(); ++i) {
            // Element 512 of a window is the sample at its position, so a window at 5000 begins at
            // 4488.
            const std::int64_t at = position - 512 + static_cast<std::int64_t>(i);
            const bool held = at >= ring.start() && at < ring.end();
            ASSERT_EQ(window.left[i], held ? static_cast<float>(at) : 0.0F)
                << position << " " << at;
            ASSERT_EQ(window.right[i], held ? -static_cast<float>(at) : 0.0F)
                << position << " " << at;
        }
    }
}

// Appending 5700 to 6400 leaves the last 1024 samples, from 6400 - 1024 = 5376. A run stored
// behind joins the held one if both fit: 4800 to 5700 is 900 samples. Behind a full ring, 4900 to
// 6024 would be 1124, so just the new run stays. A run that leaves a gap replaces what was held.
INSTANTIATE_TEST_SUITE_P(
    Cases, SampleRingStores,
    testing::Values(StoreCase{"one run", {{5000, 700}}, 5000, 5700},
                    StoreCase{"appended", {{5000, 700}, {5700, 300}}, 5000, 6000},
                    StoreCase{"appended past the capacity", {{5000, 700}, {5700, 700}}, 5376, 6400},
                    StoreCase{"overlapping ahead", {{5000, 700}, {5600, 200}}, 5000, 5800},
                    StoreCase{"overlapping behind", {{5000, 700}, {4800, 300}}, 4800, 5700},
                    StoreCase{"behind a full ring", {{5000, 1024}, {4900, 200}}, 4900, 5100},
                    StoreCase{"a seek forwards", {{5000, 700}, {90000, 100}}, 90000, 90100},
                    StoreCase{"a seek backwards", {{5000, 700}, {0, 100}}, 0, 100},
                    StoreCase{"a run longer than the ring", {{100, 3000}}, 2076, 3100}),
    [](const testing::TestParamInfo<StoreCase>& param) {
        std::string name = param.param.name;
        for (char& c : name) {
            // GoogleTest wants letters, digits and underscores in a parameter name, so the spaces
            // must go.
            c = c == ' ' ? '_' : c;
        }
        return name;
    });

TEST(SampleRing, ClearedHoldsNothing) {
    SampleRing ring(64);
    // Positions 1 to 63 get non-zero values, so a read of samples left over after Clear would fail
    // below.
    Store(ring, 0, 64);
    ring.Clear();
    AnalysisWindow window;
    window.position = 32;
    ring.Fill(window);
    for (const float sample : window.left) {
        ASSERT_EQ(sample, 0.0F);
    }
}

}  // namespace
}  // namespace morvane::web
