#pragma once

#include "engine/IirSection.h"

#include <juce_dsp/juce_dsp.h>

#include <cstdint>
#include <memory>
#include <vector>

// What a cascade is designed from. Types 0 to 2 let JUCE pick the lowest order that meets the
// band edges and amplitudes; types 3 and 4 are Butterworth designs of a fixed order.
struct FilterCascadeSpec
{
    enum Type : int32_t
    {
        chebyshev1Lowpass = 0,
        chebyshev2Lowpass = 1,
        ellipticLowpass = 2,
        butterworthLowpass = 3,
        butterworthHighpass = 4
    };

    int32_t type = butterworthLowpass;
    float frequency = 2000.0f;       // cut-off in Hz
    float transitionWidth = 0.1f;    // fraction of the sample rate (types 0 to 2)
    float passbandDb = -0.5f;        // negative (types 0 to 2)
    float stopbandDb = -80.0f;       // negative (types 0 to 2)
    int32_t order = 4;               // types 3 and 4
};

// The sections of one cascade. The first size() are in use; a section that a design no longer
// needs is kept for a later design, so a section count that changes within what the list held
// before (or reserved) makes no heap call. Reads like the juce::OwnedArray it replaces.
class SectionList
{
public:
    using Section = IirSection<float>;

    int size() const noexcept                           { return numInUse; }
    Section* operator[] (int index) const noexcept      { return juce::isPositiveAndBelow (index, numInUse) ? pointers[(size_t) index] : nullptr; }
    Section* getUnchecked (int index) const noexcept    { return pointers[(size_t) index]; }
    Section* const* begin() const noexcept              { return pointers.data(); }
    Section* const* end() const noexcept                { return pointers.data() + numInUse; }

    // Puts count sections in use. One that comes back from the kept ones is cleared first, as a
    // new one starts; allocates only for sections beyond all that the list has held.
    void resize (int count);

    // Makes sure the list holds at least count sections, in use or kept; allocates.
    void reserve (int count);

private:
    std::vector<std::unique_ptr<Section>> owned;
    std::vector<Section*> pointers;
    int numInUse = 0;
};

// One channel of a high-order IIR filter, run as a chain of first- and second-order sections.
class FilterCascade
{
public:
    FilterCascade();

    // Stores the rate, clears every section's state and designs again; allocates (room for the
    // sections of a Butterworth design up to the order reservedButterworthOrder, and any design of
    // types 0 to 2).
    void prepare (double newSampleRate);

    // Clears the section states; coefficients and the section count stay.
    void reset() noexcept;

    // Rebuilds the sections from spec and sampleRate, keeping their states. The Butterworth types
    // (3 and 4) write into the sections' own coefficients and allocate nothing within the reserved
    // order; types 0 to 2 take JUCE's designs, which allocate. A type code outside 0 to 4 changes nothing.
    void design();

    // The highest Butterworth order whose sections prepare sets aside.
    static constexpr int reservedButterworthOrder = 8;

    // Runs one sample through sections 0 to numSections - 1; no allocation.
    float processSample (float x) noexcept
    {
        for (int k = 0; k < numSections; ++k)
            x = filters.getUnchecked (k)->processSample (x);

        return x;
    }

    // Runs the samples through the cascade in place, each section over all of them before the next
    // section starts: every sample sees the arithmetic of processSample. No allocation.
    void process (float* samples, int numSamples) noexcept;

    float sampleRate = 88200.0f;
    int32_t numSections = 0;
    SectionList filters;
    FilterCascadeSpec spec;

private:
    JUCE_DECLARE_NON_COPYABLE (FilterCascade)
};

// Two cascades (left, right) designed from one shared FilterCascadeSpec. Callers edit spec, then design.
class FilterCascadePair
{
public:
    // Builds both cascades and designs them with the default spec; allocates.
    FilterCascadePair();

    // Copies spec into both cascades and designs them; allocates as FilterCascade::design does.
    void design();

    // Prepares both cascades for the rate; allocates.
    void prepare (double newSampleRate);

    void reset() noexcept;

    // Runs cascade ch over channel ch in place for the first numChannels (at most two) channels, as
    // FilterCascade::process does, with the sections of both channels interleaved. No allocation.
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    juce::OwnedArray<FilterCascade> cascades;
    FilterCascadeSpec spec;

private:
    JUCE_DECLARE_NON_COPYABLE (FilterCascadePair)
};
