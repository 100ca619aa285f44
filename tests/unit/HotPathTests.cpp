#include "engine/AllpassStage.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

// The faster inner loops compute exactly what the straightforward ones do: compared here sample
// for sample, bit for bit, against plain reference code.
namespace
{
// The allpass stage as written first: the index wraps with a modulo.
struct ReferenceStage
{
    std::vector<float> buffer;
    size_t length = 0;
    size_t writeIndex = 0;
    float gain = 0.0f;

    float processSample (float input)
    {
        const float output = input * gain + buffer[writeIndex];
        buffer[writeIndex] = input - gain * output;
        writeIndex = (writeIndex + 1) % length;
        return output;
    }
};

TEST (HotPathAllpassStage, WrapsItsIndexLikeTheModulo)
{
    std::mt19937 rng (71);
    std::uniform_real_distribution<float> signal (-1.0f, 1.0f);

    for (const int length : { 1, 2, 3, 17, 254, 255 })
    {
        AllpassStage<uint8_t> stage;
        stage.setLength ((uint8_t) length);
        stage.gain = 0.6f;
        ReferenceStage reference { std::vector<float> ((size_t) length + 1, 0.0f), (size_t) length, 0, 0.6f };

        for (int i = 0; i < 3000; ++i)
        {
            const auto x = signal (rng);
            ASSERT_EQ (stage.processSample (x, stage.gain), reference.processSample (x)) << "length " << length << ", sample " << i;
            ASSERT_EQ ((size_t) stage.writeIndex, reference.writeIndex);
        }
    }

    // The 16-bit stages of the diffuser, across a shortening that wraps the index.
    AllpassStage<uint16_t> stage;
    stage.setLength (1000);
    stage.gain = -0.7f;
    ReferenceStage reference { std::vector<float> (1001, 0.0f), 1000, 0, -0.7f };

    for (int i = 0; i < 1500; ++i)
    {
        const auto x = signal (rng);
        ASSERT_EQ (stage.processSample (x, stage.gain), reference.processSample (x));
    }

    stage.setLength (300);
    reference.length = 300;
    reference.writeIndex %= 300;

    for (int i = 0; i < 1500; ++i)
    {
        const auto x = signal (rng);
        ASSERT_EQ (stage.processSample (x, stage.gain), reference.processSample (x)) << "after shortening, sample " << i;
    }
}

} // namespace
