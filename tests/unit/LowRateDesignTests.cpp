#include "engine/TankA.h"
#include "engine/TankB.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

// The tank units ask for fixed corners (Hz) at whatever rate the host runs them. Where a corner
// meets or passes the Nyquist frequency JUCE's shelf and Butterworth designs can place their poles
// outside the unit circle; every section of every unit must stay stable at every rate.
namespace
{
// The largest pole radius of a first- or second-order section.
double poleRadius (const IirSection<float>& section)
{
    const auto& c = *section.getCoefficients();
    const auto* raw = c.getRawCoefficients();
    const auto order = c.getFilterOrder();

    if (order == 0)
        return 0.0;

    if (order == 1)
        return std::abs ((double) raw[2]);

    const std::complex<double> a1 = raw[3], a2 = raw[4];
    const auto root = std::sqrt (a1 * a1 - 4.0 * a2);
    return std::max (std::abs ((-a1 + root) / 2.0), std::abs ((-a1 - root) / 2.0));
}

struct Sections
{
    std::vector<std::pair<std::string, const IirSection<float>*>> list;

    void add (const std::string& name, const IirSection<float>& section) { list.emplace_back (name, &section); }

    void add (const std::string& name, const FilterCascadePair& pair)
    {
        for (int k = 0; k < pair.cascades[0]->numSections; ++k)
            add (name + " section " + std::to_string (k), *pair.cascades[0]->filters[k]);
    }
};

class LowRateDesigns : public ::testing::TestWithParam<float> {};

TEST_P (LowRateDesigns, EveryTankSectionKeepsItsPolesInsideTheUnitCircle)
{
    const auto rate = GetParam();

    for (const float decay : { 0.5f, 20.0f })
    {
        TankA a;
        a.parameters.decaySeconds = decay;
        a.prepare (rate, { (double) rate, 64, 2 }, 64);
        a.applyParameterChanges();

        TankB b;
        b.parameters.decaySeconds = decay;
        b.prepare ({ (double) rate, 64, 2 });
        b.applyParameterChanges();

        Sections s;
        for (size_t k = 0; k < a.loopFilters.size(); ++k)
            s.add ("TankA loop filter " + std::to_string (k), *a.loopFilters[k]);
        s.add ("TankA decay shelf", *a.decayShelf);
        s.add ("TankA strong shelf", *a.strongShelf);
        s.add ("TankA input high-pass", *a.inputHighPass);
        s.add ("TankA auxiliary high-pass", *a.auxiliaryHighPass);
        s.add ("TankA auxiliary low-pass", *a.auxiliaryLowPass);
        s.add ("TankA parallel high-pass", *a.parallelHighPass);
        s.add ("TankA parallel low-pass", *a.parallelLowPass);
        for (size_t k = 0; k < b.shelfFilters.size(); ++k)
            s.add ("TankB shelf " + std::to_string (k), *b.shelfFilters[k]);
        s.add ("TankB low-pass", *b.lowpass);
        s.add ("TankB high-pass", *b.highpass);

        for (const auto& [name, section] : s.list)
            EXPECT_LT (poleRadius (*section), 1.0) << name << " at " << rate << " Hz, decay " << decay;
    }
}

// Around the rates where the first preset's corners meet the Nyquist frequency: 540 Hz (auxiliary
// low-pass), 1150 Hz (TankB high-pass), 2950 Hz (decay shelf), and between their multiples.
INSTANTIATE_TEST_SUITE_P (Rates, LowRateDesigns,
                          ::testing::Values (1000.0f, 1075.0f, 1500.0f, 2000.0f, 2299.0f, 3000.0f, 4425.0f, 5000.0f,
                                             5800.0f, 5899.0f, 7000.0f),
                          [] (const auto& rate) { return std::to_string ((int) rate.param) + "Hz"; });
} // namespace
