#include "engine/TankA.h"

#include "engine/TankAPresets.h"
#include "engine/TankCommon.h"

#include <algorithm>
#include <cmath>

namespace
{
// The fixed orthogonal second mixing stage; row r weighs loop r's signal.
constexpr float fixedMixMatrix[TankA::numLoops][TankA::numLoops] {
    { -0.572504f, -0.561219f, 0.122269f, -0.479996f, -0.334554f },
    { 0.601604f, -0.508036f, -0.130789f, -0.442069f, 0.409196f },
    { 0.102876f, -0.171144f, -0.853351f, 0.173219f, -0.449348f },
    { 0.541921f, 0.0930954f, 0.394793f, -0.152789f, -0.720034f },
    { -0.0777768f, 0.62368f, -0.289611f, -0.721685f, 0.0164464f },
};

// Sets a Butterworth cascade pair's type, cut-off and order and designs it. The same settings give
// the same sections, so an unchanged pair is left alone: the glide's control ticks ask for the
// auxiliary filters again and again.
void designButterworth (FilterCascadePair& pair, int32_t type, float frequency, int32_t order)
{
    auto& spec = pair.spec;

    // The sample rate is not among the compared settings, so a new rate has to reach the pair
    // through its own prepare. Exact comparison is enough because the callers pass record values
    // unchanged.
    if (spec.type == type && spec.frequency == frequency && spec.order == order)
        return;

    spec.type = type;
    spec.frequency = frequency;
    spec.order = order;
    // In place; the record's orders keep the section count within what prepare reserved.
    pair.design();
}

// A stage length is 8 bits wide; a length whose low 8 bits are 0 becomes 1.
uint8_t toStageLength (int32_t length) noexcept
{
    // Longer lengths wrap rather than saturate: 300 becomes 44, and 256 becomes 1 through the zero
    // case.
    const auto low = (uint8_t) (length & 0xff);
    return low == 0 ? (uint8_t) 1 : low;
}

int delayLineBufferSize (const TankA::PlainDelay& line) noexcept
{
    return line.getMaximumDelayInSamples() + 1;
}
} // namespace

TankA::TankA()
{
    for (size_t row = 0; row < TankAPresets::rowCount; ++row)
        for (size_t column = 0; column < TankAPresets::variantCount; ++column)
            presets[row][column] = TankAPreset();

    makeHouseholderMatrix (householder, numLoops);
    mixMatrix.assign (numLoops, std::vector<float> (numLoops));
    for (size_t r = 0; r < numLoops; ++r)
        for (size_t c = 0; c < numLoops; ++c)
            mixMatrix[r][c] = fixedMixMatrix[r][c];

    loopGains.assign (numLoops, 0.0f);
    delayLengths.assign (numLoops, 1.0f);
    delayLengthsLow.assign (numLoops, 1.0f);
    delayLengthsHigh.assign (numLoops, 1.0f);
    loopLengths.assign (numLoops, 1.0f);
    outputGainsLeft.assign (numLoops, 0.0f);
    outputGainsRight.assign (numLoops, 0.0f);
    // Reserved once so that the five push_back calls in updateAllpassGains, which follow a clear,
    // reuse this storage.
    chainGains.reserve (numLoops);

    // Three Thiran lines and two linear lines make up the five loops. Which loop a line serves is
    // not fixed here but comes from the record's thiranLoops and linearLoops.
    for (int j = 0; j < 3; ++j)
        thiranDelays.push_back (std::make_unique<ThiranDelay>());
    for (int j = 0; j < 2; ++j)
        linearDelays.push_back (std::make_unique<LinearDelay> (0));

    for (size_t k = 0; k < numLoops; ++k)
    {
        chains.push_back (std::make_unique<AllpassChain>());
        loopFilters.push_back (std::make_unique<IirSection<float>>());
    }

    inputHighPass = std::make_unique<FilterCascadePair>();
    decayShelf = std::make_unique<IirSection<float>>();
    strongShelf = std::make_unique<IirSection<float>>();
    auxiliaryChain = std::make_unique<AllpassChain>();
    auxiliaryDelay = std::make_unique<PlainDelay> (0);
    auxiliaryHighPass = std::make_unique<FilterCascadePair>();
    auxiliaryLowPass = std::make_unique<FilterCascadePair>();
    parallelHighPass = std::make_unique<FilterCascadePair>();
    parallelLowPass = std::make_unique<FilterCascadePair>();
    diffuser = std::make_unique<AllpassDiffuser>();

    outputs.assign (2, 0.0f);

    // One sample of room lets these buffers be used before prepare gives them their block length.
    for (auto* run : { &loopInputs, &auxiliaryInputs, &parallelInputs })
        run->assign (1, 0.0f);

    for (size_t row = 0; row < TankAPresets::rowCount; ++row)
        for (size_t column = 0; column < TankAPresets::variantCount; ++column)
            presets[row][column] = TankAPresets::make (row, column);

    // With zero glide steps a new target is taken at once instead of being approached.
    sizeGlide.reset (0);
    sizeGlide.setCurrentAndTargetValue (0.0f);
}

TankA::~TankA()
{
    // The chains go from the last to the first.
    while (! chains.empty())
        chains.pop_back();
}

//==============================================================================
const TankAPreset& TankA::selectedPreset() const noexcept
{
    // Rows are preset indices and columns are variants, and both must lie within the table. The
    // size scale tables are indexed the other way round, variant first.
    return presets[parameters.presetIndex][parameters.variant];
}

// Two straight pieces through 0 at blend 0, mid at 0.5 and high at 1. With mid 0.4 and high 0.8, a
// blend of 0.75 gives 0.4 + 0.5 * 0.4 = 0.6.
float TankA::blendCurve (float mid, float high, float blend) noexcept
{
    if (blend < 0.5f)
        return 2.0f * blend * mid;

    return mid + 2.0f * (blend - 0.5f) * (high - mid);
}

// Maps the decay time to 0..1: 0 at 0.2 s, 0.5 at 2.1 s, and 1 from 4 s upwards. Loop 4's length,
// the auxiliary loop, the parallel level and the allpass gain limit all depend on it.
float TankA::shortDecayFactorFor (float decaySeconds) noexcept
{
    // Held at 0 below 0.2 s: the factor feeds a square root and a fractional power.
    return std::max (0.0f, (std::min (decaySeconds, 4.0f) - 0.2f) / 3.8f);
}

float TankA::allpassGainLimit (float shortDecay) noexcept
{
    return 0.65f * std::pow (shortDecay, 0.75f) + 0.1f;
}

//==============================================================================
void TankA::prepare (float newSampleRate, const juce::dsp::ProcessSpec& spec, size_t modulationBufferLength)
{
    sampleRate = newSampleRate;
    sizeGlide.reset (TankCommon::glideStepsAfterPrepare (newSampleRate));
    sizeGlide.setCurrentAndTargetValue (parameters.size);
    samplesPerMs = 0.001f * newSampleRate;

    for (auto& line : linearDelays)
    {
        line->setMaximumDelayInSamples (19999);
        line->prepare (spec);
    }

    for (auto& line : thiranDelays)
    {
        line->setMaximumDelayInSamples (19999);
        line->prepare (spec);
    }

    for (auto& filter : loopFilters)
        filter->reset();

    auxiliaryDelay->prepare (spec);
    reserveDelayRoom();

    inputHighPass->prepare (newSampleRate);
    decayShelf->reset();
    strongShelf->reset();
    auxiliaryHighPass->prepare (newSampleRate);
    auxiliaryLowPass->prepare (newSampleRate);
    parallelHighPass->prepare (newSampleRate);
    parallelLowPass->prepare (newSampleRate);

    diffuser->prepare (newSampleRate);

    for (auto& buffer : modulationBuffers)
        buffer.resize (modulationBufferLength, 0.0f);

    for (auto* run : { &loopInputs, &auxiliaryInputs, &parallelInputs })
        run->resize (std::max<size_t> (1, modulationBufferLength), 0.0f);

    outputs.resize (2, 0.0f);

    update (true);
}

// Silences the tank and settles it at the current size: the glide jumps to its target, the tick
// counter restarts, and the lines, chains and filters lose their history. It ends in update
// (false), so it can allocate and leaves lengths and gains rederived for the selected preset.
void TankA::reinitialise()
{
    sizeGlide.reset (TankCommon::glideStepsAfterReinitialise (sampleRate, controlPeriod));
    sizeGlide.setCurrentAndTargetValue (parameters.size);
    controlCounter = 0;

    for (auto& chain : chains)
        chain->clear();
    for (auto& line : thiranDelays)
        line->reset();
    for (auto& line : linearDelays)
        line->reset();
    for (auto& filter : loopFilters)
        filter->reset();

    inputHighPass->reset();
    decayShelf->reset();
    strongShelf->reset();
    auxiliaryChain->clear();
    auxiliaryDelay->reset();
    auxiliaryHighPass->reset();
    auxiliaryLowPass->reset();
    parallelHighPass->reset();
    parallelLowPass->reset();
    diffuser->clear();

    std::fill (std::begin (chainOutputs), std::end (chainOutputs), 0.0f);
    std::fill (std::begin (filterOutputs), std::end (filterOutputs), 0.0f);
    std::fill (std::begin (householderOutputs), std::end (householderOutputs), 0.0f);
    std::fill (std::begin (mixOutputs), std::end (mixOutputs), 0.0f);
    std::fill (outputs.begin(), outputs.end(), 0.0f);

    for (auto& buffer : modulationBuffers)
        std::fill (buffer.begin(), buffer.end(), 0.0f);

    update (false);
}

void TankA::update (bool reinitialiseOnPresetChange)
{
    // The applied indices are stored before reinitialise runs, because reinitialise calls update
    // again and that nested call must find the preset already applied. After it returns, the steps
    // below run once more.
    if (parameters.presetIndex != appliedPresetIndex || parameters.variant != appliedVariant)
    {
        appliedPresetIndex = parameters.presetIndex;
        appliedVariant = parameters.variant;

        if (reinitialiseOnPresetChange)
            reinitialise();
    }

    // The order matters from here on. Lines are resized before updateDelayLengths checks their
    // room, the glide gets its target before it is stepped, and the decay gains and the auxiliary
    // loop come afterwards because both read delayLengths.
    resizeDelayLines();
    resizeAllpassChains();

    retargetSizeGlide();

    updateDelayLengths();
    updateDecayGains (parameters.decaySeconds);
    updateAuxiliaryLoopIfUsed();

    updateLoopFilters (parameters.decaySeconds);
    updateInputFilters();

    updateInputMixes();

    updateAllpassLengths();
    updateAllpassGains();
    updateParallelPath();
    updateChainOutputGains (parameters.unitPerChannel, selectedPreset().panWeights);

    updateOutputLevel (parameters.decaySeconds);
}

void TankA::applyParameterChanges()
{
    const auto& p = parameters;
    auto& q = previousParameters;

    // This compares with the preset last applied, which update also records, whereas presetChanged
    // below compares with the parameters of the last call here. After a prepare with a new preset,
    // the state is therefore not cleared again but the preset's steps still run.
    if (p.presetIndex != appliedPresetIndex || p.variant != appliedVariant)
    {
        appliedPresetIndex = p.presetIndex;
        appliedVariant = p.variant;
        reinitialise();
    }

    // Both values are set before the steps below that read them. If reinitialise has just run, it
    // used the earlier values; previousParameters still holds the old preset then, so
    // presetChanged is true and those steps are repeated with the new ones.
    auxiliaryInverted = p.presetIndex == 3 || p.presetIndex == 4;
    shortDecayFactor = shortDecayFactorFor (p.decaySeconds);

    const bool presetChanged = p.presetIndex != q.presetIndex || p.variant != q.variant;
    const bool decayChanged = TankCommon::floatChanged (p.decaySeconds, q.decaySeconds);
    const bool blendChanged = TankCommon::floatChanged (p.blend, q.blend);
    const bool shelfChanged = TankCommon::floatChanged (p.shelfMix, q.shelfMix);
    const bool sizeChanged = TankCommon::floatChanged (p.size, q.size);
    const bool modeChanged = (int32_t) p.unitPerChannel != q.unitPerChannel;

    // A "partial" delay part only advanced the glide; the later steps then catch up what the decay,
    // shelf or mode change needs in the loops.
    bool delayPartPartial = false;

    if (presetChanged)
    {
        resizeDelayLines();
        resizeAllpassChains();
        retargetSizeGlide();
        updateDelayLengths();
        updateDecayGains (p.decaySeconds);
        updateAuxiliaryLoopIfUsed();
    }
    else if (! sizeChanged)
    {
        // Even with no change of size this call is needed, since it carries a running glide one
        // step further.
        updateDelayLengths();
        delayPartPartial = true;
    }
    else
    {
        // The record is the same, so the lines and chains are not refitted to it;
        // updateDelayLengths enlarges a line if the new sweep asks for it.
        retargetSizeGlide();
        updateDelayLengths();
        updateDecayGains (p.decaySeconds);
        updateAuxiliaryLoopIfUsed();
    }

    if (presetChanged || decayChanged)
        updateLoopFilters (p.decaySeconds);

    if (presetChanged || shelfChanged)
        updateInputFilters();

    if (presetChanged || blendChanged)
        updateInputMixes();

    if (presetChanged)
    {
        updateAllpassLengths();
        updateAllpassGains();
    }
    else if (blendChanged || decayChanged)
    {
        // Blend shapes the gains directly and decay moves their limit, so either change is enough
        // to recompute them. The stage lengths depend on neither.
        updateAllpassGains();
    }

    // With the preset and size unchanged, the branch above skipped the loop gains, which still
    // belong to the old decay time.
    if (decayChanged && delayPartPartial)
        updateDecayGains (p.decaySeconds);

    // No check for an unused loop is needed here: a level base of 0 gives a level of 0, which
    // leaves auxiliaryActive false.
    if (delayPartPartial && (modeChanged || shelfChanged || decayChanged))
        updateAuxiliaryLoop();

    if (presetChanged || decayChanged || shelfChanged || modeChanged)
        updateParallelPath();

    if (presetChanged || modeChanged)
        updateChainOutputGains (p.unitPerChannel, selectedPreset().panWeights);

    if (presetChanged || decayChanged)
        updateOutputLevel (p.decaySeconds);

    // Stored last, because the comparisons above need the values of the previous call.
    q.presetIndex = p.presetIndex;
    q.variant = p.variant;
    q.decaySeconds = p.decaySeconds;
    q.blend = p.blend;
    q.shelfMix = p.shelfMix;
    q.size = p.size;
    q.unitPerChannel = (int32_t) p.unitPerChannel;
}

//==============================================================================
void TankA::retargetSizeGlide() noexcept
{
    // Starts a glide of the prepared length from where the size is now, or jumps when the length
    // is 0; an unchanged target leaves a running glide alone.
    sizeGlide.setTargetValue (parameters.size);
}

// Gives each line room for its length at size 0, where sizeScaleLong applies in full, plus a
// fifth. A length of 1000 samples gets 1200, which covers the sweep up to 1050. A line that
// already has the right capacity keeps its contents.
void TankA::resizeDelayLines()
{
    const auto& r = selectedPreset();
    const float scale = r.sizeMs * sizeScaleLong[parameters.variant][parameters.presetIndex];

    float maxLength[numLoops];
    for (size_t k = 0; k < numLoops; ++k)
        maxLength[k] = std::max (1.0f, samplesPerMs * r.delayRatios[k] * scale) * 1.2f;

    // A loop index outside the five yields no room instead of an access past the end of maxLength.
    auto roomFor = [&maxLength] (size_t loop) { return loop < numLoops ? (int) std::ceil (maxLength[loop]) : 0; };

    // Each resize clears the line; within the room that prepare reserved it allocates nothing.
    for (size_t j = 0; j < thiranDelays.size(); ++j)
    {
        const int n = roomFor (r.thiranLoops[j]);
        if (thiranDelays[j]->getMaximumDelayInSamples() != n)
            thiranDelays[j]->setMaximumDelayInSamples (n);
    }

    for (size_t j = 0; j < linearDelays.size(); ++j)
    {
        const int n = roomFor (r.linearLoops[j]);
        if (linearDelays[j]->getMaximumDelayInSamples() != n)
            linearDelays[j]->setMaximumDelayInSamples (n);
    }
}

void TankA::reserveDelayRoom()
{
    // The longest delays that any size from 0 to 1 and any decay ask of the selected record at this
    // rate: the loops are longest at size 0 (or at 0.5 where a record's long factor is below 1), and
    // loop 4 lies between its own length and 1.05 times loop 0's. Growing a line within this room,
    // as a size glide does, then makes no heap call.
    const auto& r = selectedPreset();
    const size_t row = parameters.presetIndex, column = parameters.variant;
    const float size = std::max ({ sizeScaleLong[column][row] * r.sizeMs, r.sizeMs, sizeScaleShort[column][row] * r.sizeMs });

    float longest[numLoops];
    for (size_t k = 0; k < numLoops; ++k)
        longest[k] = std::max (1.0f, r.delayRatios[k] * size * samplesPerMs);

    longest[4] = std::max (longest[4], 1.05f * longest[0]);

    // Twice the longest sweep and one more (updateDelayLengths), with a sample to spare either side
    // of the rounding; what resizeDelayLines asks for is less.
    auto roomFor = [&longest] (size_t loop)
    {
        return loop < numLoops ? 2 * ((int) std::ceil (1.05f * longest[loop]) + 1) + 1 : 0;
    };

    for (size_t j = 0; j < thiranDelays.size(); ++j)
        thiranDelays[j]->reserve (roomFor (r.thiranLoops[j]));

    for (size_t j = 0; j < linearDelays.size(); ++j)
        linearDelays[j]->reserve (roomFor (r.linearLoops[j]));

    // The auxiliary line holds loop 4's delay and one sample more.
    auxiliaryDelay->reserve ((int) std::ceil (longest[4]) + 2);
}

// Stage counts are nominal at 14700 Hz, which is 44100 / 3, and grow with the rate, rounded down:
// 10 stages at 16000 Hz come to 10.88 and so stay 10.
void TankA::resizeAllpassChains()
{
    const auto& r = selectedPreset();
    const float rateScale = sampleRate / 14700.0f;

    // Allocates when a chain gains stages.
    for (size_t k = 0; k < numLoops; ++k)
        chains[k]->resize ((size_t) (rateScale * (float) r.stageCounts[k]));
}

// Steps the glide once and turns the resulting size into loop lengths in samples. Calling it more
// often than the control period intends would therefore speed up the glide. Whoever calls it must
// also refresh the values built on delayLengths, namely the decay gains and the auxiliary loop.
void TankA::updateDelayLengths()
{
    const auto& r = selectedPreset();
    const size_t row = parameters.presetIndex, column = parameters.variant;

    // One glide step; the target itself when no glide runs.
    const float v = sizeGlide.getNextValue();

    const float s = r.sizeMs;
    float size;

    // Size 0 gives the long end, 0.5 the record's own size and 1 the short end. With s = 100 and
    // scales of 1.5 and 0.5, v = 0.25 gives 125 and v = 0.75 gives 75.
    if (v <= 0.5f)
    {
        const float longest = sizeScaleLong[column][row] * s;
        size = 2.0f * v * (s - longest) + longest;
    }
    else
    {
        const float shortest = sizeScaleShort[column][row] * s;
        size = 2.0f * (v - 0.5f) * (shortest - s) + s;
    }

    for (size_t k = 0; k < 4; ++k)
        delayLengths[k] = std::max (1.0f, r.delayRatios[k] * size * samplesPerMs);

    // Loop 4 moves towards 1.05 times loop 0 as the decay shortens below 4 s.
    const float raw = std::max (1.0f, size * r.delayRatios[4] * samplesPerMs);
    const float nearLoop0 = 1.05f * delayLengths[0];
    // At factor 1 the record's own length stands, at 0 it is replaced entirely. With raw = 1500
    // and loop 0 at 1000 samples, a factor of 0.5 gives 450 * 0.5 + 1050 = 1275.
    delayLengths[4] = (raw - nearLoop0) * shortDecayFactor + nearLoop0;

    for (size_t k = 0; k < numLoops; ++k)
    {
        // The linear loops sweep between these bounds, 950 to 1050 for a length of 1000. The
        // Thiran loops stay at delayLengths, though their room is reckoned from the upper bound
        // too.
        delayLengthsLow[k] = std::max (1.0f, 0.95f * delayLengths[k]);
        delayLengthsHigh[k] = std::max (1.0f, 1.05f * delayLengths[k]);
    }

    // Keep every line at least twice its longest sweep; growing clears the line, within the room
    // that prepare reserved.
    auto ensureRoom = [this] (auto& line, size_t loop)
    {
        // An upper bound of 1050 makes a line with a maximum of 2100 or less grow to 2101. The
        // extra sample keeps the same length from triggering another resize on the next call.
        const int h = (int) std::ceil (delayLengthsHigh[loop]);
        if (line.getMaximumDelayInSamples() <= 2 * h)
            line.setMaximumDelayInSamples (2 * h + 1);
    };

    for (size_t j = 0; j < thiranDelays.size(); ++j)
        ensureRoom (*thiranDelays[j], r.thiranLoops[j]);

    for (size_t j = 0; j < linearDelays.size(); ++j)
        ensureRoom (*linearDelays[j], r.linearLoops[j]);
}

// Picks each loop's gain so that its signal falls by 60 dB in t seconds, whatever the loop's
// length. Must follow updateDelayLengths, as the length of a pass includes the delay line.
void TankA::updateDecayGains (float decaySeconds)
{
    const auto& r = selectedPreset();

    // At the low rates the loops ring a quarter longer than asked.
    const float t = sampleRate <= 21000.0f ? decaySeconds * 1.25f : decaySeconds;

    for (size_t k = 0; k < numLoops; ++k)
    {
        // The chain part counts the record's nominal stages, not the rate-scaled ones.
        loopLengths[k] = (float) (r.stageLengths[k] * r.stageCounts[k]) + delayLengths[k];
        // For a pass of 1470 samples at 14700 Hz and a decay of 2 s, t is 2.5 and the gain
        // 10^-0.12, about 0.76. That is 2.4 dB per pass of 0.1 s, or 60 dB after 25 passes.
        loopGains[k] = std::pow (10.0f, -3.0f * loopLengths[k] / (sampleRate * t));
    }
}

// The auxiliary loop shares loop 4's delay length and nominal stage length, so it has to be
// refreshed whenever those move. It runs from control ticks as well, which is why the filters, the
// line and the chain are set up to be asked repeatedly for the same settings.
void TankA::updateAuxiliaryLoop()
{
    const auto& r = selectedPreset();

    designButterworth (*auxiliaryHighPass, FilterCascadeSpec::butterworthHighpass, r.auxiliaryHighPassHz, r.auxiliaryHighPassOrder);
    designButterworth (*auxiliaryLowPass, FilterCascadeSpec::butterworthLowpass, r.auxiliaryLowPassHz, r.auxiliaryLowPassOrder);

    const int n = (int) std::ceil (delayLengths[4]);
    // The line grows but does not shrink here, so a falling length keeps the echoes already
    // stored.
    if (delayLineBufferSize (*auxiliaryDelay) <= n)
    {
        // Clears the line, now n + 1 samples (at least 4), within the room that prepare reserved.
        auxiliaryDelay->setMaximumDelayInSamples (n);
    }

    // The upper bound is the line's maximum delay, one less than its buffer size.
    auxiliaryDelay->setDelay (juce::jlimit (0.0f, (float) (delayLineBufferSize (*auxiliaryDelay) - 1), delayLengths[4]));

    auxiliaryFeedback = r.auxiliaryFeedbackBase * shortDecayFactor;

    // The square root lets the level fall more slowly than the feedback: at a factor of 0.25 the
    // level is half its base while the feedback is a quarter. At factor 0 the level is 0 and the
    // loop is switched off.
    auxiliaryLevel = std::sqrt (shortDecayFactor) * r.auxiliaryLevelBase;
    if (! parameters.unitPerChannel)
        auxiliaryLevel *= 0.5f;
    auxiliaryActive = auxiliaryLevel > 0.0f;

    const float limit = allpassGainLimit (shortDecayFactor);
    const float gain = juce::jlimit (-limit, limit, r.auxiliaryAllpassGain);

    // Allocates when the chain gains stages.
    auxiliaryChain->resize (r.auxiliaryStageCount);
    auxiliaryChain->setGain (gain);
    // The record's length goes in as it stands, without the rate scaling that updateAllpassLengths
    // applies to the loop chains.
    auxiliaryChain->setStageLength (toStageLength (r.stageLengths[4]));
}

void TankA::updateAuxiliaryLoopIfUsed()
{
    // A record without an auxiliary level never runs the auxiliary loop.
    if (selectedPreset().auxiliaryLevelBase > 0.0f)
        updateAuxiliaryLoop();
    else
        auxiliaryActive = false;
}

void TankA::updateLoopFilters (float decaySeconds)
{
    const auto& r = selectedPreset();

    // Longer decays damp the highs a little more per pass.
    const float gainDb = r.loopShelfDb - (decaySeconds > 4.0f ? 2.0f * (decaySeconds - 4.0f) / 36.0f : 0.0f);

    // One design for the five loops, written into each loop filter's own coefficients; their
    // states stay their own. No heap call.
    const auto coefficients = juce::dsp::IIR::ArrayCoefficients<float>::makeHighShelf (sampleRate,
                                                                                       std::min (r.loopShelfHz, 0.48f * sampleRate),
                                                                                       r.loopShelfQ,
                                                                                       juce::Decibels::decibelsToGain (gainDb));
    for (auto& filter : loopFilters)
        filter->setCoefficients (coefficients);
}

void TankA::updateInputFilters()
{
    const auto& r = selectedPreset();
    const float d = parameters.decaySeconds;

    designButterworth (*inputHighPass, FilterCascadeSpec::butterworthHighpass, r.inputHighPassHz, r.inputHighPassOrder);

    // 0.5 at 0.2 s, 1 at 4 s, 1.333 at 20 s.
    const float c = d <= 4.0f ? (d - 0.2f) * 0.5f / 3.8f + 0.5f
                              : (d - 4.0f) * 0.75f / 36.0f + 1.0f;

    // Each shelf's design goes into its own coefficients in place. Both corners stay below 0.48 of
    // the rate: at or above the Nyquist frequency the shelf's poles can leave the unit circle.
    using Coefficients = juce::dsp::IIR::ArrayCoefficients<float>;
    decayShelf->setCoefficients (Coefficients::makeHighShelf (sampleRate,
                                                              std::min (r.inputShelfHz, 0.48f * sampleRate),
                                                              r.inputShelfQ,
                                                              juce::Decibels::decibelsToGain (r.inputShelfDb * c)));
    strongShelf->setCoefficients (Coefficients::makeHighShelf (sampleRate,
                                                               std::min (3.0f * r.inputShelfHz, 0.48f * sampleRate),
                                                               r.inputShelfQ,
                                                               juce::Decibels::decibelsToGain (2.0f * r.inputShelfDb)));
}

void TankA::updateAllpassLengths()
{
    const auto& r = selectedPreset();

    // Resizes the stage buffers (allocates when they grow); a write index beyond a shorter length
    // is wrapped into it by the chain.
    for (size_t k = 0; k < numLoops; ++k)
    {
        // Stage lengths are nominal at 24000 Hz and rounded down: 60 samples at 14700 Hz come to
        // 36.75 and become 36.
        const auto scaled = (int32_t) std::floor ((float) r.stageLengths[k] * sampleRate / 24000.0f);
        chains[k]->setStageLength (toStageLength (scaled));
    }
}

// Derives the chains' gains from blend in two pieces that meet at the record's gain g0 for a blend
// of 0.5, then bounds them by the decay-dependent limit.
void TankA::updateAllpassGains()
{
    const auto& r = selectedPreset();
    const float b = parameters.blend;
    const float limit = allpassGainLimit (shortDecayFactor);

    chainGains.clear();

    for (size_t k = 0; k < numLoops; ++k)
    {
        const float g0 = r.allpassGains[k];
        float g;

        if (b < 0.5f)
        {
            // Starts at a fifth of g0 for blend 0. With g0 = 0.6, a blend of 0.25 gives 1.2 * 0.3
            // = 0.36.
            g = 2.0f * g0 * (0.8f * b + 0.1f);
        }
        else
        {
            // The sign of g0 is kept on the way to the extreme; a g0 of 0 goes to the negative
            // side. With g0 = 0.6, a blend of 0.75 gives 0.6 + 0.5 * 0.3 = 0.75.
            const float extreme = g0 > 0.0f ? 0.9f : -0.9f;
            g = g0 + 2.0f * (b - 0.5f) * (extreme - g0);
        }

        // The limit is at most 0.75, so the extremes of 0.9 are approached but not reached.
        g = juce::jlimit (-limit, limit, g);
        chainGains.push_back (g);
        chains[k]->setGain (g);
    }
}

void TankA::updateParallelPath()
{
    const auto& r = selectedPreset();

    // The level runs from a quarter of the base at 0.2 s through 0.625 of it at 2.1 s to the full
    // base at 4 s, where both branches agree.
    float level = parameters.decaySeconds < 4.0f ? r.parallelLevelBase * (0.25f + 0.75f * shortDecayFactor)
                                                 : r.parallelLevelBase;
    if (! parameters.unitPerChannel)
        level *= 0.5f;

    parallelLevel = level;
    // Activity follows the base, not the computed level, so processInputPath and endLoopSample
    // agree on whether the path runs.
    parallelActive = r.parallelLevelBase > 0.0f;

    designButterworth (*parallelHighPass, FilterCascadeSpec::butterworthHighpass, r.parallelHighPassHz, r.parallelHighPassOrder);
    designButterworth (*parallelLowPass, FilterCascadeSpec::butterworthLowpass, r.parallelLowPassHz, r.parallelLowPassOrder);
}

// With unitPerChannel both outputs carry the five loops at full level. Otherwise a pan weight of 0
// puts a loop fully left and 1 fully right, and its two gains add up to outputLevel.
void TankA::updateChainOutputGains (bool unitPerChannel, const std::vector<float>& panWeights)
{
    for (size_t k = 0; k < numLoops; ++k)
    {
        if (unitPerChannel)
        {
            outputGainsLeft[k] = outputLevel;
            outputGainsRight[k] = outputLevel;
        }
        else
        {
            outputGainsLeft[k] = (1.0f - panWeights[k]) * outputLevel;
            outputGainsRight[k] = panWeights[k] * outputLevel;
        }
    }
}

// Sets how much of the diffused input each of the three paths gets. The results are not bounded
// here; processInputPath clamps them to 0..1 when it uses them.
void TankA::updateInputMixes()
{
    const auto& r = selectedPreset();
    const float b = parameters.blend;

    diffuser->setNumStages (r.diffuserStageCount);
    diffuserMix = blendCurve (r.diffuserMixMid, r.diffuserMixHigh, b);
    auxiliaryMix = blendCurve (r.auxiliaryMixMid, r.auxiliaryMixHigh, b);
    parallelMix = blendCurve (r.parallelMixMid, r.parallelMixHigh, b);
}

void TankA::updateOutputLevel (float decaySeconds) noexcept
{
    // 0.8 B at 0.2 s, B at 4 s, 2 B at 40 s.
    const float b = selectedPreset().outputLevelBase;
    const float level = decaySeconds <= 4.0f ? (decaySeconds - 0.2f) * 0.2f * b / 3.8f + 0.8f * b
                                             : (decaySeconds - 4.0f) * b / 36.0f + b;
    outputLevel = outputScale * level;
}

//==============================================================================
void TankA::runControlTick()
{
    // Just the steps that follow the gliding size are run, in the order they depend on one
    // another: the gains and the auxiliary loop read the lengths computed first.
    updateDelayLengths();
    updateDecayGains (parameters.decaySeconds);
    updateAuxiliaryLoopIfUsed();
}

float TankA::processSample (float input, size_t sampleIndex, int channel) noexcept
{
    return TankCommon::processOneSample (*this, input, sampleIndex, channel);
}

// Handles a whole stretch ahead of the loops, which is possible because nothing here depends on
// loop feedback. Must run before beginLoopSample and endLoopSample, which index the three buffers
// it fills from 0.
void TankA::processInputPath (const float* input, size_t n) noexcept
{
    jassert (n <= loopInputs.size());

    // Input diffusion (into the parallel path's buffer, which takes its own blend last), blended
    // with the undiffused input.
    diffuser->processBlock (input, parallelInputs.data(), n);

    for (size_t i = 0; i < n; ++i)
    {
        // The difference is taken before parallelInputs[i] is overwritten below, since that
        // element still holds the diffused sample. A mix of 0 then gives the plain input and 1 the
        // diffused one.
        const float diff = parallelInputs[i] - input[i];
        loopInputs[i] = input[i] + juce::jlimit (0.0f, 1.0f, diffuserMix) * diff;
        auxiliaryInputs[i] = input[i] + juce::jlimit (0.0f, 1.0f, auxiliaryMix) * diff;
        parallelInputs[i] = input[i] + juce::jlimit (0.0f, 1.0f, parallelMix) * diff;
    }

    // A shelfMix of 0 selects the strong shelf, 0.25 an even blend, and 0.5 or more the decay
    // shelf alone.
    const float t = 2.0f * juce::jlimit (0.0f, 0.5f, parameters.shelfMix);

    for (size_t i = 0; i < n; ++i)
    {
        const float highPassed = inputHighPass->cascades[0]->processSample (loopInputs[i]);
        // Both shelves run whatever the blend, so their states stay current and shelfMix can move
        // without one of them starting from stale history.
        const float strong = strongShelf->processSample (highPassed);
        const float decay = decayShelf->processSample (highPassed);
        loopInputs[i] = strong + t * (decay - strong);
    }

    // The band-limited parallel path never meets the loops; its output waits for the sample's end.
    if (parallelActive)
        for (size_t i = 0; i < n; ++i)
            parallelInputs[i] = parallelLowPass->cascades[0]->processSample (parallelHighPass->cascades[0]->processSample (parallelInputs[i]));
}

// First half of a loop sample: takes the line reads and queues the chains without writing to a
// line. i counts within the stretch given to processInputPath, while sampleIndex counts within the
// whole modulation buffer.
void TankA::beginLoopSample (size_t i, size_t sampleIndex, AllpassChainGroup& group) noexcept
{
    const auto& r = selectedPreset();

    // The tick check stands first so that it is evaluated for each sample, even while no glide is
    // running.
    if (TankCommon::controlTickDue (controlCounter, controlPeriod) && sizeGlide.isSmoothing())
    {
        // Recomputes the glided lengths and gains every sixth sample; a line that must grow does
        // so within the room that prepare reserved.
        runControlTick();
    }

    const float tankIn = loopInputs[i];

    // Delay times: the Thiran loops read at their lengths, the linear loops inside their sweep range.
    const float depth = parameters.modulationActive[1] ? std::abs (modulationBuffers[1][sampleIndex]) : 0.5f;
    float delayTimes[numLoops];

    for (const auto k : r.thiranLoops)
        delayTimes[k] = delayLengths[k];

    // A depth of 0.5, also used when the modulation is inactive, falls midway: 950 + 100 * 0.5 =
    // 1000, the unswept length.
    for (const auto k : r.linearLoops)
        delayTimes[k] = delayLengthsLow[k] + (delayLengthsHigh[k] - delayLengthsLow[k]) * depth;

    for (size_t j = 0; j < thiranDelays.size(); ++j)
    {
        const auto k = r.thiranLoops[j];
        // Up to this point chainOutputs holds the chains' inputs, the tank input minus the loop's
        // feedback. The group replaces them with the chain results before endLoopSample reads
        // them.
        chainOutputs[k] = tankIn - thiranDelays[j]->popSample (0, delayTimes[k]);
    }

    for (size_t j = 0; j < linearDelays.size(); ++j)
    {
        const auto k = r.linearLoops[j];
        chainOutputs[k] = tankIn - linearDelays[j]->popSample (0, delayTimes[k]);
    }

    // The five loop chains and the auxiliary chain are independent within a sample.
    for (size_t k = 0; k < numLoops; ++k)
        group.add (*chains[k], chainOutputs[k]);

    if (auxiliaryActive)
    {
        const float p = auxiliaryInputs[i];
        const float q = auxiliaryDelay->popSample (0);
        // Normally the delayed feedback is subtracted from the input in front of the chain.
        // Inverted, the chain is fed from the line alone, so the input is first heard after the
        // auxiliary delay.
        auxiliaryChainValue = auxiliaryInverted ? q : p - q;
        group.add (*auxiliaryChain, auxiliaryChainValue);
    }
}

// Second half of a loop sample, to be called once the group has run the queued chains. It closes
// the feedback paths by writing the lines that beginLoopSample has read.
void TankA::endLoopSample (size_t i) noexcept
{
    const auto& r = selectedPreset();

    for (size_t k = 0; k < numLoops; ++k)
        filterOutputs[k] = loopFilters[k]->processSample (chainOutputs[k]) * loopGains[k];

    // Each mixed value needs all five inputs, so both mixing stages write to a separate array
    // instead of overwriting their source. Column j collects what goes to loop j.
    for (size_t j = 0; j < numLoops; ++j)
    {
        float sum = 0.0f;
        for (size_t k = 0; k < numLoops; ++k)
            sum += householder[k][j] * filterOutputs[k];
        householderOutputs[j] = sum;
    }

    for (size_t j = 0; j < numLoops; ++j)
    {
        float sum = 0.0f;
        for (size_t k = 0; k < numLoops; ++k)
            sum += mixMatrix[k][j] * householderOutputs[k];
        mixOutputs[j] = sum;
    }

    // The mixed signals return to their loops through the same index lists as the reads, so that
    // line j is written with the loop it was read for.
    for (size_t j = 0; j < thiranDelays.size(); ++j)
        thiranDelays[j]->pushSample (0, mixOutputs[r.thiranLoops[j]]);

    for (size_t j = 0; j < linearDelays.size(); ++j)
        linearDelays[j]->pushSample (0, mixOutputs[r.linearLoops[j]]);

    // The outputs tap the chains, before damping and decay.
    float left = 0.0f, right = 0.0f;
    for (size_t k = 0; k < numLoops; ++k)
    {
        left += chainOutputs[k] * outputGainsLeft[k];
        right += chainOutputs[k] * outputGainsRight[k];
    }

    if (auxiliaryActive)
    {
        const float p = auxiliaryInputs[i];
        const float y = auxiliaryChainValue;

        // Inverted, the line takes the input together with the negated feedback, matching the read
        // in beginLoopSample; otherwise it takes the scaled chain output, which is subtracted
        // there.
        auxiliaryDelay->pushSample (0, auxiliaryInverted ? p - auxiliaryFeedback * y : auxiliaryFeedback * y);

        // These filters shape what is heard from the auxiliary loop, not what circulates, since
        // the line above is written with the unfiltered y.
        const float o = auxiliaryLowPass->cascades[0]->processSample (auxiliaryHighPass->cascades[0]->processSample (y));
        left += o * auxiliaryLevel;
        right += o * auxiliaryLevel;
    }

    if (parallelActive)
    {
        // Already band-limited by processInputPath, this needs just its level.
        const float o = parallelInputs[i];
        left += o * parallelLevel;
        right += o * parallelLevel;
    }

    outputs[0] = left;
    outputs[1] = right;
}

// Tells how many samples, counting the one just begun, may take their line reads before any of
// their writes. The caller compares the result with the full run length and falls back to single
// samples when it is shorter. Must be called after beginLoopSample, whose control tick may have
// changed the lengths used here.
size_t TankA::loopRunLimit() const noexcept
{
    const auto& r = selectedPreset();
    size_t limit = AllpassChainGroup::runLength;

    // A tick in the middle of a run would change lengths and gains for samples already read. While
    // the size is steady ticks do nothing, so they set no bound.
    if (sizeGlide.isSmoothing())
        limit = std::min (limit, TankCommon::samplesBeforeNextTick (controlCounter, controlPeriod));

    // The delays of the run's later samples are at least the shortest of the sweep, or, for a
    // delay the line did not take, the one it has now.
    for (size_t j = 0; j < thiranDelays.size(); ++j)
        limit = std::min (limit, TankCommon::samplesServedByDelay (std::min (delayLengths[r.thiranLoops[j]], thiranDelays[j]->getDelay())));

    for (size_t j = 0; j < linearDelays.size(); ++j)
        limit = std::min (limit, TankCommon::samplesServedByDelay (std::min (delayLengthsLow[r.linearLoops[j]], linearDelays[j]->getDelay())));

    // The plain auxiliary line reads whole samples at the delay it was given.
    if (auxiliaryActive)
        limit = std::min (limit, TankCommon::samplesServedByDelay (auxiliaryDelay->getDelay() + 1.0f));

    return limit;
}
