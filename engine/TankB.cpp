/*
 * Turns a parameter block and the selected preset record into the delays, gains and filter designs
 * of a feedback delay network, and runs that network on audio. Call prepare first: it sets the
 * rate and sizes the buffers the other steps rely on. Control enters through update, which applies
 * the whole block, or applyParameterChanges, which runs just the steps whose inputs differ from
 * lastParameters; both leave their results in members the audio methods read. Audio goes through
 * processInputPath for a block, then beginLoopSample and endLoopSample per sample, with the chain
 * group run between them. A size glide links both paths, since beginLoopSample also advances it
 * and recomputes delays and decay gains.
 */
#include "engine/TankB.h"

#include "engine/TankCommon.h"

#include <algorithm>
#include <cmath>

namespace
{
// Matches the two Thiran plus two linear delay lines and the fixed four-entry arrays lineTaps,
// lineReturns and lineInputs, so all of these have to change together.
constexpr size_t maxLines = 4;

// inputs[j] = 0 + the sum over c of returns[c] * matrix[c][j], added in the order of c, for N lines;
// the count fixed so that the sums stay in registers.
template <size_t N>
void mixLines (const std::vector<std::vector<float>>& matrix, const float* returns, float* inputs) noexcept
{
    // The matrix must have at least N rows of N entries. Results reach inputs only after every
    // return has been read, so both pointers may name the same array.
    float sums[N] {};

    for (size_t c = 0; c < N; ++c)
    {
        const float* const row = matrix[c].data();

        for (size_t j = 0; j < N; ++j)
            sums[j] += returns[c] * row[j];
    }

    for (size_t j = 0; j < N; ++j)
        inputs[j] = sums[j];
}

template <typename Value>
Value square (Value v) noexcept
{
    return v * v;
}
} // namespace

TankB::TankB()
{
    // Construction allocates: the per-line lists, lines, chains, filters and preset records.
    lineDecayGains.assign (maxLines, 0.0f);
    lineAllpassGains.assign (maxLines, 0.0f);
    delaySamples.assign (maxLines, 0.0f);
    delayMinSamples.assign (maxLines, 0.0f);
    delayMaxSamples.assign (maxLines, 0.0f);
    loopSamples.assign (maxLines, 0.0f);
    leftGains.assign (maxLines, 0.0f);
    rightGains.assign (maxLines, 0.0f);

    for (int i = 0; i < 2; ++i)
        thiranLines.push_back (std::make_unique<ThiranLine>());

    for (int i = 0; i < 2; ++i)
        linearLines.push_back (std::make_unique<LinearLine> (0));

    for (size_t k = 0; k < maxLines; ++k)
    {
        chains.push_back (std::make_unique<AllpassChain>());
        shelfFilters.push_back (std::make_unique<IirSection<float>>());
    }

    lowpass = std::make_unique<IirSection<float>>();
    highpass = std::make_unique<FilterCascadePair>();
    diffuser = std::make_unique<AllpassDiffuser>();

    outputs.assign (2, 0.0f);
    loopInputs.assign (1, 0.0f);
    diffusedInputs.assign (1, 0.0f);

    loadTankBPresets (presets);

    // With zero steps a new target takes effect at once, until prepare sets the real glide length.
    sizeSmoother.reset (0);
    sizeSmoother.setCurrentAndTargetValue (0.0f);
    controlCounter = 0;
}

TankB::~TankB()
{
    // The chains go from the last to the first.
    while (! chains.empty())
        chains.pop_back();
}

void TankB::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = (float) spec.sampleRate;
    sizeSmoother.reset (TankCommon::glideStepsAfterPrepare (sampleRate));
    // Current and target value are set together, so the unit starts at the requested size instead
    // of gliding to it.
    sizeSmoother.setCurrentAndTargetValue (parameters.size);
    samplesPerMs = (float) (0.001 * (double) sampleRate);

    // Only channel 0 of a line is ever used, so the lines hold one channel whatever the host has.
    juce::dsp::ProcessSpec lineSpec = spec;
    lineSpec.numChannels = 1;

    // Each line allocates a 20000-sample buffer here; update then fits it to the record.
    for (auto& line : linearLines)
    {
        line->setMaximumDelayInSamples (19999);
        line->prepare (lineSpec);
    }

    for (auto& line : thiranLines)
    {
        line->setMaximumDelayInSamples (19999);
        line->prepare (lineSpec);
    }

    for (auto& filter : shelfFilters)
        filter->reset();

    lowpass->reset();
    // Designs the high-pass sections for the rate; allocates.
    highpass->prepare (spec.sampleRate);
    // Sizes the diffuser's stage buffers for the rate; allocates.
    diffuser->prepare (sampleRate);

    for (auto& buffer : modulationBuffers)
        buffer.resize (spec.maximumBlockSize, 0.0f);

    // At least one entry exists even for a block size of 0. Both buffers share one length because
    // processInputPath writes n samples to each.
    loopInputs.resize (std::max<size_t> (1, spec.maximumBlockSize), 0.0f);
    diffusedInputs.resize (loopInputs.size(), 0.0f);

    outputs.resize (2, 0.0f);

    // The current indices start at 10, outside the table, so the first prepare sees a change of
    // record and reinitialises.
    update (true);
}

const TankBPreset& TankB::selectedPreset() const noexcept
{
    // Out-of-range selections fall on the last row or column: index 7 with variant 3 reads
    // presets[4][1].
    return presets[std::min<uint64_t> (parameters.presetIndex, 4)][std::min<uint64_t> (parameters.variant, 1)];
}

float TankB::shrinkDivisor() const noexcept
{
    // The two size tables are indexed by variant first and row second, the reverse of presets.
    return shrinkDivisors[std::min<uint64_t> (parameters.variant, 1)][std::min<uint64_t> (parameters.presetIndex, 4)];
}

float TankB::growFactor() const noexcept
{
    return growFactors[std::min<uint64_t> (parameters.variant, 1)][std::min<uint64_t> (parameters.presetIndex, 4)];
}

// The order matters: the line count bounds the later loops, the glide target must be set before
// the delays are computed, and the decay gains are derived from those delays.
void TankB::update (bool reinitialiseOnPresetChange)
{
    if (parameters.presetIndex != currentPresetIndex || parameters.variant != currentVariant)
    {
        // Stored before reinitialise, which calls update again; the nested call then finds no
        // difference, so the recursion ends after one level. The steps below then run a second
        // time on the same inputs.
        currentPresetIndex = parameters.presetIndex;
        currentVariant = parameters.variant;

        if (reinitialiseOnPresetChange)
            reinitialise();
    }

    updateLineCount();
    resizeDelayLines();
    resizeChains();
    glideToSize();
    updateDelayTimes();
    updateDecayGains();
    updateShelfFilters (parameters.decaySeconds);
    updateDiffuser();
    updateInputFilters();
    updateStageLengths();
    updateAllpassGains();
    updateInputGain();
    updateOutputWeights();
}

void TankB::reinitialise()
{
    // The glide advances once per control tick, not once per sample, so its length in steps
    // depends on controlPeriod as well as on the rate.
    sizeSmoother.reset (TankCommon::glideStepsAfterReinitialise (sampleRate, controlPeriod));
    sizeSmoother.setCurrentAndTargetValue (parameters.size);
    controlCounter = 0;

    for (auto& chain : chains)
        chain->clear();

    for (auto& line : thiranLines)
        line->reset();

    for (auto& line : linearLines)
        line->reset();

    for (auto& filter : shelfFilters)
        filter->reset();

    lowpass->reset();
    highpass->reset();
    diffuser->clear();

    std::fill (outputs.begin(), outputs.end(), 0.0f);
    // With a three-line record nothing writes lineInputs[3] afterwards, so this zero is what
    // endLoopSample keeps pushing into the unused fourth delay line.
    std::fill (std::begin (lineReturns), std::end (lineReturns), 0.0f);
    std::fill (std::begin (lineInputs), std::end (lineInputs), 0.0f);
    std::fill (std::begin (lineTaps), std::end (lineTaps), 0.0f);

    update (false);
}

// Each step below is guarded by exactly the parameters it reads. Whoever makes a step depend on
// another parameter must extend its condition here, or the change stays without effect until the
// next full update.
void TankB::applyParameterChanges()
{
    if (parameters.presetIndex != currentPresetIndex || parameters.variant != currentVariant)
    {
        currentPresetIndex = parameters.presetIndex;
        currentVariant = parameters.variant;
        // A new record rebuilds the whole unit; allocates.
        reinitialise();
    }

    // lastParameters is written only at the end of this method, so a new record still counts as
    // changed here after the reinitialise above.
    const bool presetChanged = parameters.presetIndex != lastParameters.presetIndex
                               || parameters.variant != lastParameters.variant;
    const bool decayChanged = TankCommon::floatChanged (parameters.decaySeconds, lastParameters.decaySeconds);
    const bool diffusionChanged = TankCommon::floatChanged (parameters.diffusion, lastParameters.diffusion);
    const bool toneChanged = TankCommon::floatChanged (parameters.tone, lastParameters.tone);
    const bool sizeChanged = TankCommon::floatChanged (parameters.size, lastParameters.size);
    const bool panChanged = lastParameters.unitPerChannel != (parameters.unitPerChannel ? 1 : 0);

    const bool delaysOnly = ! presetChanged && ! sizeChanged;

    if (presetChanged)
    {
        updateLineCount();
        // Resizes lines and chains only where the record needs it; allocates then.
        resizeDelayLines();
        resizeChains();
    }

    if (delaysOnly)
    {
        // One glide step, if a glide runs.
        updateDelayTimes();
    }
    else
    {
        // A new size only moves the target; the delays take one step towards it now and the rest
        // at the control ticks.
        glideToSize();
        updateDelayTimes();
        updateDecayGains();
    }

    if (presetChanged || decayChanged)
        // Allocates one coefficient object.
        updateShelfFilters (parameters.decaySeconds);

    if (presetChanged || diffusionChanged || toneChanged)
        updateDiffuser();

    if (presetChanged || toneChanged || decayChanged)
        // Allocates the high-pass sections and one low-pass coefficient object.
        updateInputFilters();

    if (presetChanged)
        // May reallocate the chains' stage buffers.
        updateStageLengths();

    if (presetChanged || diffusionChanged)
        updateAllpassGains();

    // Decay gains also depend on decay, diffusion and tone. The branch above has already refreshed
    // them when the record or size changed, so this covers the remaining case without doing the
    // work twice.
    if (delaysOnly && (toneChanged || decayChanged || diffusionChanged))
        updateDecayGains();

    if (presetChanged || toneChanged)
        updateInputGain();

    // A new record needs no test here, because the full update that adopted it has already
    // computed the weights for its line count.
    if (panChanged)
        updateOutputWeights();

    lastParameters.presetIndex = parameters.presetIndex;
    lastParameters.variant = parameters.variant;
    lastParameters.decaySeconds = parameters.decaySeconds;
    lastParameters.diffusion = parameters.diffusion;
    lastParameters.tone = parameters.tone;
    lastParameters.size = parameters.size;
    lastParameters.unitPerChannel = parameters.unitPerChannel ? 1 : 0;
}

void TankB::updateLineCount() noexcept
{
    lineCount = selectedPreset().lineCount;
    jassert (lineCount >= 2 && lineCount <= maxLines);
    inverseLineCount = 1.0f / (float) lineCount;
}

void TankB::resizeDelayLines()
{
    const TankBPreset& preset = selectedPreset();
    // Room is derived from the shrink divisor, which in each cell is at least the grow factor (5
    // against 3, 9 against 9), so it covers the largest size updateDelayTimes can reach. A grow
    // factor raised above its divisor would outrun the buffers.
    const float largestSizeMs = preset.sizeMs * shrinkDivisor();

    // Zero-filled, so with three lines the fourth delay line is asked for no room. The factor 1.2
    // below matches the upper end of the modulation sweep in updateDelayTimes.
    std::array<float, maxLines> maxDelay {};

    for (size_t k = 0; k < lineCount; ++k)
        maxDelay[k] = 1.2f * std::max (1.0f, preset.delayRatios[k] * largestSizeMs * samplesPerMs);

    const auto fit = [] (auto& line, float room)
    {
        const int n = (int) std::ceil (room);

        // An unchanged length leaves the buffer alone, so the sound already in the line survives.
        if (line.getMaximumDelayInSamples() != n)
            // Reallocates and clears the line's buffer.
            line.setMaximumDelayInSamples (n);
    };

    fit (*thiranLines[0], maxDelay[0]);
    fit (*thiranLines[1], maxDelay[1]);
    fit (*linearLines[0], maxDelay[2]);
    fit (*linearLines[1], maxDelay[3]);
}

void TankB::resizeChains()
{
    const TankBPreset& preset = selectedPreset();

    for (size_t k = 0; k < lineCount; ++k)
    {
        // Scales the count with the rate and drops the fraction: 20 stages at 48000 Hz give 21.77,
        // so 21.
        const float count = sampleRate / 44100.0f * (float) preset.stageCounts[k];
        // Allocates when the stage count grows.
        chains[k]->resize ((size_t) (uint64_t) count);
    }
}

void TankB::glideToSize()
{
    sizeSmoother.setTargetValue (parameters.size);
}

// Maps size to milliseconds in two pieces that meet at the nominal size for s = 0.5. With sizeMs
// 30, divisor 5 and grow factor 3, s = 0 gives 6 + 0.3 * 24 = 13.2 ms and s = 1 gives 30 + 0.7 *
// 60 = 72 ms.
void TankB::updateDelayTimes() noexcept
{
    const TankBPreset& preset = selectedPreset();
    // Advances the glide by one step, so each extra call shortens it; without a running glide it
    // just returns the target.
    const float s = sizeSmoother.getNextValue();

    float low, high, t;

    if (s <= 0.5f)
    {
        low = preset.sizeMs / shrinkDivisor();
        high = preset.sizeMs;
        t = 2.0f * (0.7f * s) + 0.3f;
    }
    else
    {
        low = preset.sizeMs;
        high = growFactor() * preset.sizeMs;
        t = 2.0f * (0.7f * (s - 0.5f));
    }

    const float currentSize = low + t * (high - low);

    for (size_t k = 0; k < lineCount; ++k)
    {
        // Ratio 0.092 at 30 ms and 48 samples per ms gives 132.5 samples, swept from about 106 to
        // 159. The floor of 1 is needed because a line is read before the current sample is
        // written.
        delaySamples[k] = std::max (1.0f, preset.delayRatios[k] * currentSize * samplesPerMs);
        delayMinSamples[k] = std::max (1.0f, 0.8f * delaySamples[k]);
        delayMaxSamples[k] = std::max (1.0f, 1.2f * delaySamples[k]);
    }
}

void TankB::updateDecayGains()
{
    const TankBPreset& preset = selectedPreset();

    // Rewrites the matrix in place; allocates only when the line count changes.
    makeHouseholderMatrix (feedbackMatrix, (size_t) lineCount);

    const float decay = parameters.decaySeconds;
    float effective;

    // The multiplier is interpolated linearly between the record's points; 0.0625 is 1 / (20 - 4).
    // With scales 0.5 and 0.25, a decay of 12 s gives 12 * (0.5 - 0.125) = 4.5 s.
    if (decay <= 4.0f)
        effective = decay * (1.0f + (decay - 0.2f) * (preset.decayScaleAt4s - 1.0f) / 3.8f);
    else if (decay <= 20.0f)
        effective = decay * (preset.decayScaleAt4s + (decay - 4.0f) * (preset.decayScaleAt20s - preset.decayScaleAt4s) * 0.0625f);
    else if (decay <= 40.0f)
        effective = decay * (preset.decayScaleAt20s + (decay - 20.0f) * (preset.decayScaleAt40s - preset.decayScaleAt20s) / 20.0f);
    else
        effective = decay;

    // Below neutral diffusion, tone shortens the decay: k is 0.1 at tone 0, 1 at 0.5 and 0.4 at 1,
    // and fades out as diffusion nears 0.5. For 2 s at tone 0 and diffusion 0.25, base is 0.2 and
    // the result 0.2 + 0.5 * 1.8 = 1.1 s.
    if (parameters.diffusion < 0.5f)
    {
        const float tone = parameters.tone;
        const float k = tone < 0.5f ? 0.1f + 1.8f * tone : 1.0f - 1.2f * (tone - 0.5f);
        const float base = k * effective;
        effective = base + 2.0f * parameters.diffusion * (effective - base);
    }

    effectiveDecaySeconds = effective;

    // The list was built with room for four lines, so refilling it never allocates.
    lineDecayGains.clear();

    // Each gain makes its loop fall by 60 dB in the effective time, whatever the loop's length. A
    // loop of 480 samples at 48000 Hz and 2 s gets 10^-0.015, about 0.966; after its 200 passes
    // the level is 10^-3.
    for (size_t k = 0; k < lineCount; ++k)
    {
        loopSamples[k] = (float) (preset.stageCounts[k] * preset.stageLengths[k]) + delaySamples[k];
        lineDecayGains.push_back (std::pow (10.0f, -3.0f * loopSamples[k] / (effective * sampleRate)));
    }
}

void TankB::updateShelfFilters (float decaySeconds)
{
    const TankBPreset& preset = selectedPreset();

    // Takes a little more treble off long decays: nothing up to 4 s, rising to 0.1 dB at 40 s.
    const float trim = decaySeconds > 4.0f ? (decaySeconds - 4.0f) * 0.1f / 36.0f : 0.0f;
    const float gainDb = preset.shelfGainDb - trim;
    const float g = gainDb > -100.0f ? std::pow (10.0f, 0.05f * gainDb) : 0.0f;
    // A is the square root of the shelf's linear gain, so -2.5 dB gives g = 0.75 and A = 0.866.
    // The resulting filter has gain 1 at 0 Hz and g at the Nyquist frequency.
    const float A = std::max (0.0f, std::sqrt (g));

    // Keeps the corner below the Nyquist frequency, where the sine goes to 0 and the design
    // degenerates; at 48000 Hz the cap is 23040 Hz.
    const float f = std::max (2.0f, std::min (0.48f * sampleRate, preset.shelfFrequency));
    const float w = 6.2831855f * f / sampleRate;
    const float c = std::cos (w);
    const float s = std::sin (w);
    const float beta = std::sqrt (A) * s / preset.shelfQ;

    const float b0 = A * ((A + 1.0f) + (A - 1.0f) * c + beta);
    const float b1 = -2.0f * A * ((A - 1.0f) + (A + 1.0f) * c);
    const float b2 = A * ((A + 1.0f) + (A - 1.0f) * c - beta);
    const float a0 = (A + 1.0f) - (A - 1.0f) * c + beta;
    const float a1 = 2.0f * ((A - 1.0f) - (A + 1.0f) * c);
    const float a2 = (A + 1.0f) - (A - 1.0f) * c - beta;

    // One design for every line in use, written into each line's own shelf coefficients; no heap call.
    const std::array<float, 6> shelf { b0, b1, b2, a0, a1, a2 };

    for (size_t k = 0; k < lineCount; ++k)
        shelfFilters[k]->setCoefficients (shelf);
}

void TankB::updateInputFilters()
{
    const TankBPreset& preset = selectedPreset();

    // The spec must be complete before design runs, as design works from it.
    highpass->spec.type = FilterCascadeSpec::butterworthHighpass;
    highpass->spec.frequency = preset.highpassFrequency;
    highpass->spec.order = preset.highpassOrder;
    // In place: the order, and so the number of sections, comes with the record.
    highpass->design();

    const float tone = parameters.tone;
    float q = preset.lowpassQ;

    // Tone above neutral sharpens the resonance, up to 1.75 times the record's q at tone 1.
    if (tone > 0.5f)
        q = q + 2.0f * (tone - 0.5f) * (1.75f * q - q);

    const float decay = parameters.decaySeconds;
    // Longer decays get a darker input. A base of 6400 Hz becomes 6900 at 0.2 s, 6400 at 4 s,
    // where both pieces meet, and 5150 at 40 s.
    const float f = decay <= 4.0f ? preset.lowpassFrequency + 500.0f - 500.0f * (decay - 0.2f) / 3.8f
                                  : preset.lowpassFrequency - 1250.0f * (decay - 4.0f) / 36.0f;
    const float cutoff = std::min (0.48f * sampleRate, f);

    const auto c = designAnalogMatchedLowpass ((double) cutoff, (double) q, (double) sampleRate);

    // Into the low-pass's own coefficients in place; no heap call.
    lowpass->setCoefficients (std::array<float, 6> { (float) c[0], (float) c[1], (float) c[2],
                                                     (float) c[3], (float) c[4], (float) c[5] });
}

std::array<double, 6> TankB::designAnalogMatchedLowpass (double cutoffHz, double q, double rate) noexcept
{
    const double pi = juce::MathConstants<double>::pi;
    const double sqrt2 = juce::MathConstants<double>::sqrt2;

    const double wc = 2.0 * pi * cutoffHz / rate;

    // The prototype's gain at the Nyquist frequency; kept off 1, where the pole and zero Q divide by 0.
    double g1 = 2.0 / std::sqrt (square (2.0 - square (pi * sqrt2 / wc)) + square (2.0 * pi / (q * wc)));
    const double g1Squared = g1 * g1;

    if (std::abs (1.0 - g1) < 1.0e-6)
        g1 -= 1.0e-6;

    double omegaS;

    // Only above q = 0.7071 does the prototype have a peak over its gain at 0 Hz. At q = 1 that
    // peak sits at 0.7071 of the cutoff with a squared gain of 4/3.
    if (q > std::sqrt (0.5))
    {
        // Resonant: match the peak gain at the peak frequency.
        const double grSquared = square (2.0 * q * q / std::sqrt (4.0 * q * q - 1.0));
        const double omegaR = juce::jlimit (1.0e-6, 1.0e6, std::abs (std::tan (wc * std::sqrt (1.0 - 1.0 / (2.0 * q * q)) / 2.0)));
        omegaS = omegaR * std::pow ((grSquared - g1Squared) / (grSquared - 1.0), 0.25);
    }
    else
    {
        const double wm = wc * std::sqrt ((2.0 - 1.0 / (q * q) + std::sqrt ((1.0 - 4.0 * q * q) / (q * q * q * q) + 4.0 / g1)) / 2.0);
        omegaS = std::min (std::tan (wm / 2.0), wc * std::pow (1.0 - g1Squared, 0.25) / 2.0);
    }

    // Poles sit at omegaS and zeros at omegaS / sqrt(g1). Both are turned back into digital
    // frequencies to read the prototype's gain there, and qp and qz follow from those two gains.
    const double wp = 2.0 * std::atan (omegaS);
    const double wz = 2.0 * std::atan (omegaS / std::sqrt (g1));
    const double gp = 1.0 / std::sqrt (square (1.0 - square (wp / wc)) + square (wp / (q * wc)));
    const double gz = 1.0 / std::sqrt (square (1.0 - square (wz / wc)) + square (wz / (q * wc)));

    const double qp = std::sqrt (g1 * (gp * gp - gz * gz) / ((g1 + gz * gz) * square (g1 - 1.0)));
    const double qz = std::sqrt (g1Squared * (gp * gp - gz * gz) / (gz * gz * (g1 + gp * gp) * square (g1 - 1.0)));

    const double omegaSquared = omegaS * omegaS;
    const double sqrtG1 = std::sqrt (g1);

    // The coefficients sum to 4 * omegaSquared above and below, so the gain at 0 Hz is 1; with
    // alternating signs they give 4 * g1 over 4, the prototype's gain at the Nyquist frequency. a0
    // is not normalised to 1.
    return { omegaSquared + sqrtG1 * omegaS / qz + g1,
             2.0 * (omegaSquared - g1),
             omegaSquared - sqrtG1 * omegaS / qz + g1,
             omegaSquared + omegaS / qp + 1.0,
             2.0 * (omegaSquared - 1.0),
             omegaSquared - omegaS / qp + 1.0 };
}

void TankB::updateAllpassGains() noexcept
{
    const TankBPreset& preset = selectedPreset();
    const float compensation = sampleRate < 44000.0f ? 44100.0f / sampleRate : 1.0f;
    const float d = parameters.diffusion;

    for (size_t k = 0; k < lineCount; ++k)
    {
        // Diffusion scales the record's gain from half at 0, through unchanged at 0.5, to double
        // at 1. A gain of 0.5 would reach 1.0 there and is held at 0.8, since an allpass loop
        // needs a magnitude below 1 to decay.
        const float g0 = preset.allpassGains[k];
        float g = d < 0.5f ? g0 * (d + 0.5f) * compensation
                           : (2.0f * (d - 0.5f) * g0 + g0) * compensation;
        g = juce::jlimit (-0.8f, 0.8f, g);

        lineAllpassGains[k] = g;
        chains[k]->setGain (g);
    }
}

void TankB::updateDiffuser() noexcept
{
    const TankBPreset& preset = selectedPreset();
    diffuser->setNumStages ((size_t) preset.diffuserStages);

    float m = preset.diffuserMix;

    // Diffusion pulls the mix towards fully wet, then tone above 0.5 pulls it back to dry. A base
    // of 0.2 with both at 0.75 gives 0.6, then 0.3.
    if (parameters.diffusion >= 0.5f)
        m = m + 2.0f * (parameters.diffusion - 0.5f) * (1.0f - m);

    if (parameters.tone > 0.5f)
        m = m * (1.0f - 2.0f * (parameters.tone - 0.5f));

    diffuserMix = m;
}

void TankB::updateStageLengths()
{
    const TankBPreset& preset = selectedPreset();

    for (size_t k = 0; k < lineCount; ++k)
    {
        // A length of 12 becomes 11 at 44100 Hz and 24 at 96000 Hz. Only the low eight bits are
        // kept, so a record's scaled length must stay below 256.
        const int scaled = (int) (sampleRate / 48000.0f * (float) preset.stageLengths[k]);
        auto length = (uint8_t) (scaled & 0xff);

        if (length == 0)
            length = 1;

        // May reallocate the stage buffers.
        chains[k]->setStageLength (length);
    }
}

void TankB::updateInputGain() noexcept
{
    const float tone = parameters.tone;
    // Tone scales the gain from 0.1 at 0 through 1 at 0.5 to 1.25 at 1.
    const float t = tone < 0.5f ? 0.1f + 1.8f * tone : 1.0f + 0.5f * (tone - 0.5f);
    inputGain = selectedPreset().inputGain * t;
}

void TankB::updateOutputWeights() noexcept
{
    for (size_t k = 0; k < lineCount; ++k)
    {
        if (parameters.unitPerChannel)
        {
            leftGains[k] = inverseLineCount;
            rightGains[k] = inverseLineCount;
        }
        else
        {
            // Pan 0 is fully left and 1 fully right. With four lines, a pan of 0.6 gives 0.4 *
            // 0.25 = 0.1 left and 0.15 right.
            leftGains[k] = (1.0f - linePans[k]) * inverseLineCount;
            rightGains[k] = (1.0f - (1.0f - linePans[k])) * inverseLineCount;
        }
    }
}

float TankB::processSample (float input, size_t sampleIndex, int channel) noexcept
{
    return TankCommon::processOneSample (*this, input, sampleIndex, channel);
}

void TankB::processInputPath (const float* input, size_t n) noexcept
{
    jassert (n <= loopInputs.size());
    float* const x = loopInputs.data();

    for (size_t i = 0; i < n; ++i)
    {
        float v = lowpass->processSample (input[i]);
        v *= inputGain;
        x[i] = highpass->cascades.getUnchecked (0)->processSample (v);
    }

    // The diffuser runs on a copy; the blend then reads both.
    float* const diffused = diffusedInputs.data();
    diffuser->processBlock (x, diffused, n);

    // A mix of 0 leaves the dry signal and 1 replaces it with the diffused one.
    for (size_t i = 0; i < n; ++i)
        x[i] = x[i] + (diffused[i] - x[i]) * diffuserMix;
}

// i counts within loopInputs while sampleIndex addresses the modulation buffer. The tick test
// stands first in the condition, so it is evaluated on every sample, glide or not.
void TankB::beginLoopSample (size_t i, size_t sampleIndex, AllpassChainGroup& group) noexcept
{
    // During a size glide, every sixth call recomputes the delays and decay gains (no allocation).
    if (TankCommon::controlTickDue (controlCounter, controlPeriod) && sizeSmoother.isSmoothing())
    {
        updateDelayTimes();
        updateDecayGains();
    }

    const float u = loopInputs[i];

    // Without modulation, 0.5 selects the middle of the 0.8 to 1.2 sweep, which is the nominal
    // delay. Values beyond 1 would ask for more than the room resizeDelayLines provides.
    const float m = parameters.modulationActive[1] ? std::abs (modulationBuffers[1][sampleIndex]) : 0.5f;
    const float d1 = delaySamples[0];
    const float d2 = delaySamples[1];
    const float d3 = delayMinSamples[2] + m * (delayMaxSamples[2] - delayMinSamples[2]);
    const float d4 = delayMinSamples[3] + m * (delayMaxSamples[3] - delayMinSamples[3]);

    // Every read comes before any write, so each line sees last sample's network state.
    lineTaps[0] = u - thiranLines[0]->popSample (0, d1);
    lineTaps[1] = u - thiranLines[1]->popSample (0, d2);
    lineTaps[2] = u - linearLines[0]->popSample (0, d3);
    lineTaps[3] = u - linearLines[1]->popSample (0, d4);

    for (size_t k = 0; k < lineCount; ++k)
        group.add (*chains[k], lineTaps[k]);
}

void TankB::endLoopSample (size_t) noexcept
{
    // Shelf and decay gain act on the chain results in lineTaps, so the group must have run before
    // this.
    for (size_t k = 0; k < lineCount; ++k)
        lineReturns[k] = shelfFilters[k]->processSample (lineTaps[k]);

    for (size_t k = 0; k < lineCount; ++k)
        lineReturns[k] *= lineDecayGains[k];

    switch (lineCount)
    {
        case 2: mixLines<2> (feedbackMatrix, lineReturns, lineInputs); break;
        case 3: mixLines<3> (feedbackMatrix, lineReturns, lineInputs); break;
        default: mixLines<4> (feedbackMatrix, lineReturns, lineInputs); break;
    }

    // Pushed only now, these inputs can be read from the next sample on, which closes the loop.
    thiranLines[0]->pushSample (0, lineInputs[0]);
    thiranLines[1]->pushSample (0, lineInputs[1]);
    linearLines[0]->pushSample (0, lineInputs[2]);
    linearLines[1]->pushSample (0, lineInputs[3]);

    float left = 0.0f;
    float right = 0.0f;

    // The outputs use lineTaps, not lineReturns, so they are taken before the shelf and the decay
    // gain.
    for (size_t k = 0; k < lineCount; ++k)
    {
        left += lineTaps[k] * leftGains[k];
        right += lineTaps[k] * rightGains[k];
    }

    outputs[0] = left;
    outputs[1] = right;
}

size_t TankB::loopRunLimit() const noexcept
{
    size_t limit = AllpassChainGroup::runLength;

    // A tick changes the delays only during a glide, so only then must a run stop before it.
    if (sizeSmoother.isSmoothing())
        limit = std::min (limit, TankCommon::samplesBeforeNextTick (controlCounter, controlPeriod));

    // The delays of the run's later samples are at least the shortest of the sweep, or, for a
    // delay the line did not take, the one it has now.
    const float shortest[4] = { std::min (delaySamples[0], thiranLines[0]->getDelay()),
                                std::min (delaySamples[1], thiranLines[1]->getDelay()),
                                std::min (delayMinSamples[2], linearLines[0]->getDelay()),
                                std::min (delayMinSamples[3], linearLines[1]->getDelay()) };

    // Only lines in use limit the run; an unused fourth line carries silence, so its delay does
    // not matter.
    for (size_t k = 0; k < lineCount; ++k)
        limit = std::min (limit, TankCommon::samplesServedByDelay (shortest[k]));

    return limit;
}
