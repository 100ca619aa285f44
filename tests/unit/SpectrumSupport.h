#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

// Spectral measurements of steady tones for tests that look for noise far below the signal: a
// radix-2 FFT and a Kaiser window, both in double precision, so that the analysis itself adds
// nothing near the levels measured (JUCE's FFT is float only, and its rounding would mask them).
namespace SpectrumSupport
{
// The audible band the figures are taken over.
constexpr double lowestHz = 20.0, highestHz = 20000.0;

// Kaiser beta: the highest sidelobe lies near -226 dB, and all that a pure double sine leaks
// beyond mainLobeBins of its bin sums to about -232 dB.
constexpr double kaiserBeta = 28.0;

// Half the width of the window's main lobe, sqrt (1 + (beta / pi)^2) = 9 bins, and a margin.
constexpr int mainLobeBins = 12;

// In-place transform of a power-of-two number of values. The twiddles come straight from
// std::polar, not from a recursion, so their rounding stays at one ulp whatever the length.
inline void fft (std::vector<std::complex<double>>& x)
{
    const auto n = x.size();
    jassert (juce::isPowerOfTwo (n));

    for (size_t i = 1, j = 0; i < n; ++i)
    {
        auto bit = n >> 1;

        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;

        j |= bit;

        if (i < j)
            std::swap (x[i], x[j]);
    }

    std::vector<std::complex<double>> twiddles (n / 2);

    for (size_t k = 0; k < n / 2; ++k)
        twiddles[k] = std::polar (1.0, -juce::MathConstants<double>::twoPi * (double) k / (double) n);

    for (size_t length = 2; length <= n; length <<= 1)
    {
        const auto stride = n / length;

        for (size_t start = 0; start < n; start += length)
        {
            for (size_t k = 0; k < length / 2; ++k)
            {
                const auto u = x[start + k];
                const auto v = x[start + k + length / 2] * twiddles[k * stride];
                x[start + k] = u + v;
                x[start + k + length / 2] = u - v;
            }
        }
    }
}

// Zeroth-order modified Bessel function of the first kind, by its power series.
inline double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;

    for (int k = 1; term > 1.0e-20 * sum; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }

    return sum;
}

inline std::vector<double> kaiserWindow (size_t n)
{
    std::vector<double> w (n);
    const auto norm = besselI0 (kaiserBeta);

    for (size_t i = 0; i < n; ++i)
    {
        const auto r = 2.0 * (double) i / (double) (n - 1) - 1.0;
        w[i] = besselI0 (kaiserBeta * std::sqrt (std::max (0.0, 1.0 - r * r))) / norm;
    }

    return w;
}

// The smallest power of two whose bins are at most binHz wide at the rate.
inline int lengthForResolution (double rate, double binHz)
{
    return (int) juce::nextPowerOfTwo ((int) std::ceil (rate / binHz));
}

// Energy per bin, from 0 Hz to the Nyquist frequency, of a Kaiser-windowed stretch.
class Spectrum
{
public:
    template <typename Sample>
    Spectrum (const Sample* samples, size_t numSamples, double sampleRate)
        : binHz (sampleRate / (double) numSamples)
    {
        const auto window = kaiserWindow (numSamples);
        std::vector<std::complex<double>> x (numSamples);

        for (size_t i = 0; i < numSamples; ++i)
        {
            x[i] = (double) samples[i] * window[i];
            windowEnergy += window[i] * window[i];
        }

        fft (x);
        power.resize (numSamples / 2 + 1);

        for (size_t k = 0; k < power.size(); ++k)
            power[k] = std::norm (x[k]);
    }

    // Energy of the bins whose centres lie in [fromHz, toHz], apart from the bins skipFrom to skipTo.
    double energy (double fromHz, double toHz, int skipFrom = 1, int skipTo = 0) const
    {
        double sum = 0.0;

        for (int k = firstBin (fromHz); k <= lastBin (toHz); ++k)
            if (k < skipFrom || k > skipTo)
                sum += power[(size_t) k];

        return sum;
    }

    // What lies in the audible band more than an octave from the tone (outside [f/2, 2f]), in dB
    // against what lies within an octave of it in that band.
    double outsideOctaveDb (double toneHz) const
    {
        const auto from = std::max (lowestHz, 0.5 * toneHz), to = std::min (highestHz, 2.0 * toneHz);
        return ratioDb (energy (lowestHz, highestHz, firstBin (from), lastBin (to)), energy (from, to));
    }

    // Everything in the audible band but the tone (the bins of its main lobe), in dB against the tone.
    double besidesToneDb (double toneHz) const
    {
        const auto bin = toneBin (toneHz);
        return ratioDb (energy (lowestHz, highestHz, bin - mainLobeBins, bin + mainLobeBins), toneEnergy (toneHz));
    }

    // The amplitude of a sine at the tone: its main lobe holds a quarter of its squared amplitude
    // times the window's energy and the length (Parseval), wherever the tone falls between bins.
    double toneAmplitude (double toneHz) const
    {
        return std::sqrt (4.0 * toneEnergy (toneHz) / (windowEnergy * 2.0 * (double) (power.size() - 1)));
    }

    double binHz;
    double windowEnergy = 0.0;
    std::vector<double> power;

private:
    int toneBin (double toneHz) const { return (int) std::lround (toneHz / binHz); }

    double toneEnergy (double toneHz) const
    {
        const auto bin = toneBin (toneHz);
        return energy ((bin - mainLobeBins) * binHz, (bin + mainLobeBins) * binHz);
    }

    int firstBin (double hz) const { return std::max (0, (int) std::ceil (hz / binHz - 1.0e-9)); }
    int lastBin (double hz) const { return std::min ((int) power.size() - 1, (int) std::floor (hz / binHz + 1.0e-9)); }

    static double ratioDb (double part, double reference)
    {
        return 10.0 * std::log10 (std::max (part, 1.0e-300) / reference);
    }
};

// A steady sine of a whole number of Hz at a whole-numbered rate: the phase comes from the sample
// index by integer arithmetic, so it stays exact however long the stretch (a phase accumulated in
// double, or hz * index / rate for a large index, picks up the rounding of ever larger numbers).
inline double sine (double amplitude, int hz, int rate, long long index, double phase = 0.0)
{
    const auto cycles = (double) ((long long) hz * (index % rate) % rate) / (double) rate;
    return amplitude * std::sin (juce::MathConstants<double>::twoPi * cycles + phase);
}
} // namespace SpectrumSupport
