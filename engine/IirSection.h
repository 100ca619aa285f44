#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstddef>

// One IIR filter of order 1 to 3 in transposed direct form II: the arithmetic of
// juce::dsp::IIR::Filter::processSample, operation for operation, on a copy of the coefficients held
// in plain floats. JUCE's filter reads its coefficients through a reference-counted pointer and
// checks their order on every sample; here both happen once, when the coefficients are set.
//
// The JUCE coefficient object stays the carrier of the design (several sections may share one); a
// section copies its values whenever it is given coefficients, and must be told with
// refreshCoefficients when the shared object is changed in place.
template <typename SampleType>
class IirSection
{
public:
    using Coefficients = juce::dsp::IIR::Coefficients<SampleType>;
    using CoefficientsPtr = typename Coefficients::Ptr;

    static constexpr size_t maxOrder = 3;

    // First-order pass-through, as JUCE's default filter; allocates the coefficient object.
    IirSection() : IirSection (new Coefficients (SampleType (1), SampleType (0), SampleType (1), SampleType (0))) {}

    explicit IirSection (CoefficientsPtr newCoefficients) { setCoefficients (std::move (newCoefficients)); }

    // Takes the coefficient object and copies its values. A new order clears the state, as JUCE's
    // filter does on its next sample; the same order keeps it. Orders above maxOrder are not
    // supported (JUCE's designs and constructors make orders 1 to 3) and give silence.
    void setCoefficients (CoefficientsPtr newCoefficients) noexcept
    {
        jassert (newCoefficients != nullptr);
        coefficients = std::move (newCoefficients);
        refreshCoefficients();
    }

    // Writes a design given as plain values ({ b0, b1, a0, a1 } or { b0, b1, b2, a0, a1, a2 }, as
    // juce::dsp::IIR::ArrayCoefficients makes them) into this section's coefficient object in place,
    // divided by a0 as JUCE's coefficient objects divide them, and takes them as setCoefficients
    // does. Allocates nothing: every JUCE coefficient object keeps room for eight values. Other
    // sections that share the object see the new values after their refreshCoefficients.
    template <size_t numValues>
    void setCoefficients (const std::array<SampleType, numValues>& values) noexcept
    {
        static_assert (numValues == 4 || numValues == 6, "a first- or second-order design");
        *coefficients = values;
        refreshCoefficients();
    }

    // Copies the values of the coefficient object again, after it was changed in place.
    void refreshCoefficients() noexcept
    {
        auto newOrder = coefficients->getFilterOrder();
        jassert (newOrder >= 1 && newOrder <= maxOrder);

        if (newOrder < 1 || newOrder > maxOrder)
            newOrder = 0;

        const auto* raw = coefficients->getRawCoefficients();

        for (size_t i = 0; i < 2 * maxOrder + 1; ++i)
            c[i] = newOrder > 0 && i <= 2 * newOrder ? raw[i] : SampleType (0);

        if (newOrder != order)
        {
            order = newOrder;
            reset();
        }
    }

    const CoefficientsPtr& getCoefficients() const noexcept { return coefficients; }
    size_t getOrder() const noexcept { return order; }

    // Clears the state; the coefficients stay.
    void reset() noexcept
    {
        for (auto& value : state)
            value = SampleType (0);
    }

    SampleType processSample (SampleType x) noexcept
    {
        if (order == 2)
        {
            const auto y = (c[0] * x) + state[0];
            state[0] = (c[1] * x) - (c[3] * y) + state[1];
            state[1] = (c[2] * x) - (c[4] * y);
            return y;
        }

        if (order == 1)
        {
            const auto y = (c[0] * x) + state[0];
            state[0] = (c[1] * x) - (c[2] * y);
            return y;
        }

        return processGeneral (x);
    }

    // Runs processSample over the samples in place, the state kept in registers; nothing is
    // snapped to zero (see snapToZero).
    void process (SampleType* samples, int numSamples) noexcept
    {
        if (order == 2)
        {
            const auto b0 = c[0], b1 = c[1], b2 = c[2], a1 = c[3], a2 = c[4];
            auto s0 = state[0], s1 = state[1];

            for (int i = 0; i < numSamples; ++i)
            {
                const auto x = samples[i];
                const auto y = (b0 * x) + s0;
                s0 = (b1 * x) - (a1 * y) + s1;
                s1 = (b2 * x) - (a2 * y);
                samples[i] = y;
            }

            state[0] = s0;
            state[1] = s1;
            return;
        }

        if (order == 1)
        {
            const auto b0 = c[0], b1 = c[1], a1 = c[2];
            auto s0 = state[0];

            for (int i = 0; i < numSamples; ++i)
            {
                const auto x = samples[i];
                const auto y = (b0 * x) + s0;
                s0 = (b1 * x) - (a1 * y);
                samples[i] = y;
            }

            state[0] = s0;
            return;
        }

        for (int i = 0; i < numSamples; ++i)
            samples[i] = processSample (samples[i]);
    }

    // Sets state values of magnitude at most 1e-8 to zero, as JUCE's filter does after each block.
    void snapToZero() noexcept
    {
        for (size_t i = 0; i < order; ++i)
            juce::dsp::util::snapToZero (state[i]);
    }

    // The coefficients b0 .. bN, a1 .. aN, divided by a0 (zero past the order) and the state.
    SampleType c[2 * maxOrder + 1] {};
    SampleType state[maxOrder] {};

private:
    SampleType processGeneral (SampleType x) noexcept
    {
        if (order == 0)
            return SampleType (0);

        const auto y = (c[0] * x) + state[0];

        for (size_t j = 0; j < order - 1; ++j)
            state[j] = (c[j + 1] * x) - (c[order + j + 1] * y) + state[j + 1];

        state[order - 1] = (c[order] * x) - (c[order * 2] * y);
        return y;
    }

    CoefficientsPtr coefficients;
    size_t order = 0;
};
