/*
 * Produces one control value per call, either by reading a waveform table through a JUCE
 * oscillator or by stepping through a table of random values and smoothing the jumps. Setting the
 * parameters does the costly work: it refills the waveform tables when their settings changed, or
 * restarts the random sequence, and then picks the mode. Processing a sample only advances the
 * oscillator, or a counter and a one-pole filter. The oscillators call the tables through
 * pointers, so a refill in place reaches them at once, which also means that parameters must not
 * be set while another thread processes. Step length and smoothing both depend on the sample rate,
 * so preparing works them out again.
 */
#include "Lfo.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace Velmarind
{

namespace
{
    // Fixed random values, the same in every instance and every run (drawn once, offline, from a
    // seeded generator). Table 0 feeds the output; table 1 is channel 1's and only takes part in the blend.
    constexpr float randomTable0[128] = {
    0.584117f, 0.957782f, 0.596775f, 0.680999f, 0.490542f, 0.513564f, 0.214149f, 0.0120063f,
    0.443237f, 0.805533f, 0.399485f, 0.323411f, 0.706977f, 0.879248f, 0.55366f, 0.428077f,
    0.575988f, 0.322585f, 0.650478f, 0.185036f, 0.681782f, 0.655905f, 0.405154f, 0.938514f,
    0.918771f, 0.207068f, 0.261055f, 0.387523f, 0.376928f, 0.202349f, 0.057533f, 0.354974f,
    0.160529f, 0.51645f, 0.404179f, 0.953721f, 0.520571f, 0.543497f, 0.269176f, 0.959049f,
    0.10031f, 0.574522f, 0.756796f, 0.247412f, 0.213804f, 0.891807f, 0.624908f, 0.641873f,
    0.271868f, 0.755076f, 0.942124f, 0.101563f, 0.750433f, 0.992016f, 0.329893f, 0.010141f,
    0.086429f, 0.978671f, 0.163707f, 0.342628f, 0.393133f, 0.930011f, 0.972421f, 0.848017f,
    0.23511f, 0.588901f, 0.679153f, 0.0090767f, 0.775474f, 0.903998f, 0.498244f, 0.523542f,
    0.193679f, 0.890271f, 0.761115f, 0.605996f, 0.594607f, 0.334228f, 0.857433f, 0.194246f,
    0.559246f, 0.161961f, 0.718258f, 0.990427f, 0.325332f, 0.681506f, 0.039496f, 0.362975f,
    0.317962f, 0.220616f, 0.219341f, 0.960898f, 0.856093f, 0.901328f, 0.593401f, 0.255338f,
    0.590842f, 0.445373f, 0.640375f, 0.624573f, 0.79066f, 0.412576f, 0.422649f, 0.731959f,
    0.117841f, 0.190015f, 0.759654f, 0.581726f, 0.581596f, 0.157515f, 0.279708f, 0.212773f,
    0.735066f, 0.1709f, 0.9525f, 0.683952f, 0.205695f, 0.570146f, 0.224395f, 0.681222f,
    0.697474f, 0.340625f, 0.846538f, 0.853986f, 0.150631f, 0.387019f, 0.161163f, 0.99363f,
    };

    constexpr float randomTable1[128] = {
    0.6373f, 0.345242f, 0.317089f, 0.413821f, 0.619965f, 0.0876509f, 0.144716f, 0.578867f,
    0.172435f, 0.032005f, 0.460717f, 0.8936f, 0.633322f, 0.568234f, 0.119588f, 0.272185f,
    0.247606f, 0.46489f, 0.539652f, 0.402765f, 0.739668f, 0.038765f, 0.398809f, 0.155433f,
    0.46668f, 0.467007f, 0.497899f, 0.634201f, 0.638642f, 0.920627f, 0.684985f, 0.735975f,
    0.20926f, 0.081562f, 0.904962f, 0.090708f, 0.383936f, 0.902194f, 0.6596f, 0.188307f,
    0.161624f, 0.661059f, 0.445801f, 0.886906f, 0.52221f, 0.654975f, 0.248383f, 0.939638f,
    0.182547f, 0.476668f, 0.442822f, 0.873155f, 0.94925f, 0.581168f, 0.472514f, 0.789727f,
    0.590145f, 0.988913f, 0.86488f, 0.318894f, 0.094374f, 0.297161f, 0.49536f, 0.088286f,
    0.698652f, 0.505889f, 0.838167f, 0.00626173f, 0.622352f, 0.316568f, 0.765337f, 0.571401f,
    0.722207f, 0.939152f, 0.772311f, 0.916434f, 0.99232f, 0.51851f, 0.034993f, 0.326035f,
    0.279882f, 0.40669f, 0.587724f, 0.547793f, 0.341442f, 0.508676f, 0.398371f, 0.475729f,
    0.47777f, 0.651483f, 0.242958f, 0.123828f, 0.335924f, 0.517692f, 0.454418f, 0.078038f,
    0.715214f, 0.023873f, 0.898564f, 0.099667f, 0.411621f, 0.224566f, 0.23047f, 0.752338f,
    0.509111f, 0.829639f, 0.878098f, 0.217756f, 0.445744f, 0.830504f, 0.751321f, 0.493075f,
    0.27537f, 0.035356f, 0.021135f, 0.783819f, 0.368761f, 0.102082f, 0.318111f, 0.009297f,
    0.423281f, 0.131621f, 0.15107f, 0.978831f, 0.53945f, 0.621237f, 0.654133f, 0.992825f,
    };

    template <typename SampleType>
    struct Constants
    {
        static constexpr SampleType pi          = SampleType (3.14159265358979323846);
        static constexpr SampleType twoPi       = SampleType (6.28318530717958647692);
        static constexpr SampleType halfPi      = SampleType (1.57079632679489661923);
        static constexpr SampleType threeHalfPi = SampleType (4.71238898038468985769);
    };

    // The nearest integer to samplesPerSecond / rate (ties to even). A rate of 0 or below, or one so
    // small that the step does not fit an int32, holds the random value for the longest step there is.
    template <typename SampleType>
    int32_t stepLengthFor (SampleType samplesPerSecond, SampleType rate) noexcept
    {
        constexpr auto longest = std::numeric_limits<int32_t>::max();

        // Written as a negated comparison so that a NaN rate takes this exit too; rate <= 0 would
        // let it through.
        if (! (rate > SampleType (0)))
            return longest;

        const SampleType steps = samplesPerSecond / rate;

        // The limit is 2^31, which a float holds exactly, whereas the largest int32 does not fit
        // one. The negation also catches an infinite or NaN quotient, so the cast below stays in
        // range.
        if (! (steps < SampleType (2147483648.0)))
            return longest;

        // Reached with a negative samplesPerSecond. A length of 0 makes processSample take a new
        // value on every sample.
        if (steps < SampleType (0))
            return 0;

        // For example, 22050 samples per second at rate 4 give 5512.5, and the tie goes to the
        // even 5512.
        return static_cast<int32_t> (std::nearbyint (steps));
    }

    // JUCE's phase accumulator only runs forwards and a non-finite frequency never wraps, so the
    // oscillators stand still for a rate of 0 or below and for a rate that is not a number.
    template <typename SampleType>
    SampleType oscillatorFrequencyFor (SampleType rate) noexcept
    {
        return (rate > SampleType (0) && std::isfinite (rate)) ? rate : SampleType (0);
    }
}

template <typename SampleType>
Lfo<SampleType>::Lfo()
{
    for (int channel = 0; channel < 2; ++channel)
    {
        oscillators.add (new juce::dsp::Oscillator<SampleType>());
        // Starts as a first-order pass-through. The smoothing design is first order as well, so
        // writing it later never changes the order and never clears the filter's state.
        smoothingFilters.add (new IirSection<SampleType>());

        // The oscillator calls the table through a pointer, which fits in the function object
        // itself: no table of the oscillator's own, and nothing to allocate when the table changes.
        const auto* table = &generatorTables[(size_t) channel];
        // The function keeps the address of the table, so the table must stay where it is for as
        // long as the oscillator can call it.
        oscillators.getLast()->initialise ([table] (SampleType x) { return (*table) (x); });
    }

    for (int i = 0; i < randomTableSize; ++i)
    {
        // Each instance needs its own copy, because setParameters writes to table 1.
        randomTables[0][(size_t) i] = static_cast<SampleType> (randomTable0[i]);
        randomTables[1][(size_t) i] = static_cast<SampleType> (randomTable1[i]);
    }

    // Generator mode must always have a function to read, even before the first setParameters.
    buildGenerators();
}

// One cycle runs over x from -pi to pi, and the results lie between 0 and 1. The offset o counts
// in units of pi, so 1 is half a cycle. Only case 5 uses w, and only cases 6 and 7 use s.
template <typename SampleType>
SampleType Lfo<SampleType>::evaluateWaveform (int32_t waveform, SampleType x, SampleType o,
                                              SampleType s, SampleType w) noexcept
{
    using C = Constants<SampleType>;
    constexpr SampleType half = SampleType (0.5);
    constexpr SampleType one = SampleType (1);

    const auto triangle = [&]
    {
        // Runs from -1 to 1 in phase with the sine. With o = 0, x = 0 gives |pi - 1.5 pi| - 0.5 pi
        // = 0, x = pi / 2 wraps to 0 and gives 1, and x = -pi / 2 gives -1. The added 1.5 pi keeps
        // the argument of fmod positive for x from -pi up and o from 0 up; fmod would otherwise
        // return a negative remainder.
        return (SampleType (2) / C::pi)
             * (std::abs (C::pi - std::fmod (x + C::threeHalfPi + o * C::pi, C::twoPi)) - C::halfPi);
    };

    switch (waveform)
    {
        case 0:
            return half * std::sin (x + o * C::pi) + half;

        case 1:
            return half * triangle() + half;

        case 2:
            // With o = 0 this ramp falls through 0.5 at x = 0 to 0 at pi. At x = -pi the argument
            // is a full 2 pi, which wraps to 0, so that point is 0 as well.
            return half * (std::abs (std::fmod (C::pi - x - o * C::pi, C::twoPi)) / C::pi - one) + half;

        case 3:
            // With o = 0 this ramp rises from 0 at -pi through 0.5 at x = 0; at x = pi it has
            // wrapped back to 0.
            return half * (std::abs (std::fmod (x + C::pi + o * C::pi, C::twoPi)) / C::pi - one) + half;

        case 4:
            return std::sin (x + o * C::pi) >= SampleType (0) ? one : SampleType (0);

        case 5:
        {
            const auto a = (o - one) * C::pi;
            const auto b = a + SampleType (2) * w * C::pi;
            // The last term carries a pulse that runs past pi round to the start of the cycle.
            // With o = 1 and w = 0.75, a is 0 and b is 1.5 pi: high from 0 to pi, and again from
            // -pi to -pi / 2, three quarters of the cycle.
            const bool high = (a <= x && x <= b) || (b > C::pi && x <= b - C::twoPi);
            return high ? one : SampleType (0);
        }

        case 6:
        {
            // k goes from 0.5 at s = 0 to 128 at s = 1, bending the sine towards a square.
            // Dividing by atan (k) keeps the peaks at 0 and 1 for every k.
            const auto k = std::pow (SampleType (2), SampleType (8) * s - one);
            return half * std::atan (k * std::sin (x + o * C::pi)) / std::atan (k) + half;
        }

        case 7:
        {
            // k goes from about 0.11 at s = 0, where tanh is almost linear and the triangle
            // survives, to about 58 at s = 1, close to a square. A negative s makes the inner
            // power NaN.
            const auto k = std::pow (SampleType (2), SampleType (9) * std::pow (s, SampleType (1.2)) - C::pi);
            return half * std::tanh (k * triangle()) / std::tanh (k) + half;
        }

        case 8:
        {
            // A triangle scaled by 40 and clipped to -1 .. 1 is a square with short sloping edges:
            // each edge covers |triangle| < 1 / 40, which is 1 / 80 of a cycle.
            const auto t = SampleType (40) * triangle();
            return t < -one ? SampleType (0) : half * std::min (one, t) + half;
        }

        default:
            return SampleType (0);
    }
}

template <typename SampleType>
bool Lfo<SampleType>::GeneratorTable::filledWith (const Key& key) const noexcept
{
    // Bit for bit, so a NaN setting counts as a change, as it would give another table.
    const auto same = [] (SampleType a, SampleType b) { return std::memcmp (&a, &b, sizeof (a)) == 0; };

    // isFilled comes first, since a table never filled could otherwise match a key equal to the
    // initial one.
    return isFilled && filled.waveform == key.waveform && same (filled.offset, key.offset)
           && same (filled.shape, key.shape) && same (filled.width, key.width) && filled.numPoints == key.numPoints;
}

template <typename SampleType>
void Lfo<SampleType>::GeneratorTable::fill (int32_t waveform, SampleType channelOffset, SampleType shape,
                                            SampleType width, size_t pointsToUse) noexcept
{
    jassert (pointsToUse >= 2 && pointsToUse <= maxPoints);
    // With fewer than two points last would be 0 and the mapping below would divide by it; more
    // than maxPoints would write past the table.
    pointsToUse = juce::jlimit ((size_t) 2, maxPoints, pointsToUse);

    const Key key { waveform, channelOffset, shape, width, pointsToUse };

    // A call that changes only the rate ends here, without evaluating a single point.
    if (filledWith (key))
        return;

    filled = key;
    isFilled = true;

    // The range, scale and sample positions of juce::dsp::LookupTableTransform::initialise.
    constexpr auto minInput = -juce::MathConstants<SampleType>::pi;
    constexpr auto maxInput = juce::MathConstants<SampleType>::pi;
    const auto last = SampleType (pointsToUse - 1);

    numPoints = pointsToUse;
    scaler = last / (maxInput - minInput);
    offset = -minInput * scaler;

    for (size_t i = 0; i < pointsToUse; ++i)
    {
        // The limit catches rounding in jmap that could carry the last position just past pi.
        const auto x = juce::jlimit (minInput, maxInput, juce::jmap (SampleType (i), SampleType (0), last, minInput, maxInput));
        points[i] = evaluateWaveform (waveform, x, channelOffset, shape, width);
    }

    // At x = pi the index is the last point, and the interpolation still reads the one after it.
    // This copy gives it a value, so points needs room for maxPoints + 1 entries.
    points[pointsToUse] = points[pointsToUse - 1];
}

template <typename SampleType>
SampleType Lfo<SampleType>::GeneratorTable::operator() (SampleType x) const noexcept
{
    // juce::dsp::LookupTableTransform::processSample and LookupTable::getUnchecked.
    constexpr auto minInput = -juce::MathConstants<SampleType>::pi;
    constexpr auto maxInput = juce::MathConstants<SampleType>::pi;
    // Limiting x keeps the index from going negative, which the unsigned truncation needs. With
    // 128 points offset is 63.5, so x = 0 gives i = 63 and f = 0.5, the mean of points 63 and 64.
    const auto index = scaler * juce::jlimit (minInput, maxInput, x) + offset;
    const auto i = juce::truncatePositiveToUnsignedInt (index);
    const auto f = index - SampleType (i);
    return juce::jmap (f, points[i], points[i + 1]);
}

template <typename SampleType>
void Lfo<SampleType>::buildGenerators() noexcept
{
    const auto points = lookupTablePoints (parameters.waveform);

    for (size_t channel = 0; channel < 2; ++channel)
    {
        // Only channel 1 is shifted. processSample reads oscillator 0, so stereo does not alter
        // its waveform output.
        const auto offset = channel == 0 ? SampleType (0) : parameters.stereo;
        generatorTables[channel].fill (parameters.waveform, offset, parameters.shape, parameters.width, points);
    }
}

template <typename SampleType>
void Lfo<SampleType>::setParameters (const LfoParameters<SampleType>& newParameters) noexcept
{
    parameters = newParameters;

    // Negative selectors count as large ones, so they leave the generators alone.
    const auto selector = static_cast<uint32_t> (parameters.waveform);

    if (selector < static_cast<uint32_t> (randomWaveform))
    {
        buildGenerators();
    }
    else if (selector == static_cast<uint32_t> (randomWaveform))
    {
        stepLength = stepLengthFor (SampleType (0.5) * sampleRate, parameters.rate);
        // Setting parameters in random mode restarts the sequence from the first entry, even if
        // only the rate changed. heldValue is kept, so the output does not jump.
        stepCounter = 0;
        tableIndex = 0;

        if (parameters.stereo > SampleType (0))
        {
            auto& table0 = randomTables[0];
            auto& table1 = randomTables[1];

            for (size_t i = 0; i < table1.size(); ++i)
                table1[i] = table0[i] + parameters.stereo * (table1[i] - table0[i]);
        }
    }

    // For a selector outside the known ones this is false, and processSample goes on reading the
    // tables as they were last filled.
    randomMode = (parameters.waveform == randomWaveform);

    const auto frequency = oscillatorFrequencyFor (parameters.rate);

    // One frequency for both keeps their phases together; the stereo offset lives in the tables,
    // not in the phase. JUCE's oscillator glides to the new frequency.
    for (auto* oscillator : oscillators)
        oscillator->setFrequency (frequency);

    updateSmoothingFilters();
}

template <typename SampleType>
void Lfo<SampleType>::prepare (const juce::dsp::ProcessSpec& spec)
{
    // Resizes the oscillator's ramp buffer to the block size.
    for (auto* oscillator : oscillators)
        oscillator->prepare (spec);

    for (auto* filter : smoothingFilters)
        filter->reset();

    // Must be set before the step length and the filter coefficients below, which are both derived
    // from it.
    sampleRate = static_cast<SampleType> (spec.sampleRate);
    stepLength = stepLengthFor (sampleRate, parameters.rate);
    stepCounter = 0;

    updateSmoothingFilters();
}

template <typename SampleType>
void Lfo<SampleType>::reset()
{
    for (auto* oscillator : oscillators)
        oscillator->reset();

    for (auto* filter : smoothingFilters)
        filter->reset();

    // After a reset the random mode holds 0 for one full step before it takes the first entry.
    // Parameters, tables and coefficients stay.
    heldValue = SampleType (0);
    stepCounter = 0;
    tableIndex = 0;
}

template <typename SampleType>
SampleType Lfo<SampleType>::processSample() noexcept
{
    // JUCE's oscillator adds its wave to the input, so an input of 0 returns the wave alone.
    if (! randomMode)
        return oscillators.getUnchecked (0)->processSample (SampleType (0));

    // The sample that takes a value sets the counter to 0 without counting itself, so a value
    // lasts stepLength + 1 samples: with a length of 2, one sample takes it and two more hold it.
    if (stepCounter < stepLength)
    {
        ++stepCounter;
    }
    else
    {
        stepCounter = 0;
        heldValue = randomTables[0][(size_t) tableIndex];
        // The last entry of the table is never taken.
        tableIndex = (tableIndex + 1) % randomTableCycle;
    }

    // Rounds off the jumps between held values. The filter runs in random mode only; its state
    // stands still while a waveform plays.
    return smoothingFilters.getUnchecked (0)->processSample (heldValue);
}

template <typename SampleType>
void Lfo<SampleType>::updateSmoothingFilters() noexcept
{
    // Bilinear one-pole at 10 Hz; 10 pi is formed from pi in the sample type.
    const auto n = std::tan (SampleType (10) * Constants<SampleType>::pi / sampleRate);
    // In the order b0, b1, a0, a1, and divided by a0 when stored. The gain at 0 Hz is 2n / 2n = 1,
    // so the output settles on the held value itself. At 44100 Hz n is about 0.000712, and the
    // stored a1 about -0.99858.
    const std::array<SampleType, 4> coefficients { n, n, n + SampleType (1), n - SampleType (1) };

    // Into each filter's own coefficient object; both take the same values.
    for (auto* filter : smoothingFilters)
        filter->setCoefficients (coefficients);
}

// The member templates are defined in this source file, so another sample type needs its own
// instantiation here.
template class Lfo<float>;

} // namespace Velmarind
