/*
 * Holds the expected results that the golden test looks up by name and compares with a fresh
 * render. For each configuration the test builds a name, renders, reduces the output to three
 * numbers and searches this table from the top for the row with that name. A g++ build for x86-64
 * judges the render by the hash alone; other builds judge it by energy and peak together. A second
 * test checks that names are unique and that rows and configurations match one to one, so adding,
 * dropping or renaming a configuration means changing the table too.
 */
#pragma once

#include <cstdint>

// Stored renders of the golden test (GoldenRenderTests.cpp): the FNV-1a hash of every output
// float's bits, the output's energy and its peak, one row per configuration. Generated; see the
// comment at the top of GoldenRenderTests.cpp before editing.
struct StoredRender
{
    // Must equal the text nameOf() builds, character for character, since it is the lookup key.
    // Numbers are written with at most three decimals, trailing zeros dropped, "-" as "minus" and
    // "." as "p": 1.98 gives "1p98" and -4 gives "minus4". The noise seed, burst times, varying
    // block sizes and automation steps are not part of the name, so changing one of them can alter
    // a render while its row is still found.
    const char* name;
    // Covers bit patterns, not values: a sample that turns from 0.0 into -0.0 compares equal as a
    // float but changes the hash. Each float is fed in lowest byte first.
    std::uint64_t hash;
    // A total, not a mean, so it grows with the number of samples and channels. It is written with
    // 17 significant digits, enough to read back the same double. The tolerance is relative to the
    // larger value: around 1183.1 a difference of about 0.118 still passes.
    double energy;
    // A float widened to double and written with 9 significant digits, enough to identify the
    // float. It may exceed 1.
    double peak;
};

// Values are matched to the members by position, so the order of StoredRender's members must stay
// that of the row the test prints. Row order does not affect the comparison. Being inline, the
// array is one object however many sources include it, and storedRender() can return pointers into
// it. Writing appends to the output file, so leftover rows from an earlier run would come out as
// duplicates here.
inline constexpr StoredRender goldenRenders[] = {
// BEGIN GENERATED ROWS
    { "44k1_b512_stereo_inMono_modOff_decay2_pre20_mix35_char0", 0x4faef1a647a93582ull, 1183.0964959586518, 0.421417117 },
    { "44k1_b512_stereo_inStereo_modOn_decay2_pre20_mix35_char0", 0xcd5065f940170fc7ull, 1353.0299255154298, 0.600696743 },
    { "44k1_b64_stereo_inStereo_modOff_decay5_pre0_mix100_char3", 0xaeb7efce9a05cf77ull, 2526.4613823665386, 0.995632231 },
    { "44k1_b173_stereo_inMono_modOn_decay1_pre250_mix35_charminus4", 0x82e3281ef2153dc9ull, 1175.9163103866617, 0.368298352 },
    { "44k1_varying_stereo_inMono_modOff_decay10_pre40_mix50_char7p5", 0x676e79d6a1028fc3ull, 807.74075922089196, 0.391352475 },
    { "48k_b512_stereo_inMono_modOff_decay1p98_pre0_mix100_char0", 0x43cbbebb0f944601ull, 353.7148541472252, 0.36916548 },
    { "48k_b512_stereo_inMono_modOn_decay2_pre20_mix35_char0", 0x4df8d884cc21f0eaull, 1286.7118578913121, 0.410250127 },
    { "48k_b512_stereo_inStereo_modOff_decay2_pre20_mix35_char0", 0x9490dd8fd7abc8dfull, 1486.0069710760592, 0.568669736 },
    { "48k_b512_stereo_inStereo_modOn_decay2_pre20_mix35_char0", 0xc19f7e4c32cad2b7ull, 1487.6383871193013, 0.540087163 },
    { "48k_b64_stereo_inMono_modOff_decay5_pre20_mix35_char2", 0xd293bcfdb80bc67bull, 1298.2175789001656, 0.40937677 },
    { "48k_b64_stereo_inStereo_modOn_decay5_pre20_mix35_char2", 0x4947c09e77d17a14ull, 1530.0216283356044, 0.561545551 },
    { "48k_b173_stereo_inStereo_modOff_decay2_pre100_mix60_charminus2", 0xe855f3bc63452471ull, 1119.7771524911627, 0.548293054 },
    { "48k_varying_stereo_inStereo_modOn_decay3_pre20_mix35_char4", 0xe9a4eb7a36b00343ull, 1502.9387327026295, 0.51503861 },
    { "48k_varying_stereo_inMono_modOff_decay15_pre5_mix80_charminus7", 0xda973016be1dfbc5ull, 614.40655333493805, 0.367583573 },
    { "48k_b512_stereo_inStereo_modOn_decay0p5_pre20_mix35_char0", 0xd3e462aab4da71a5ull, 1398.7735285599927, 0.5236094 },
    { "48k_b512_stereo_inMono_modOn_decay20_pre20_mix35_char0", 0xc50210cf0808318full, 1307.8792175087847, 0.396078169 },
    { "48k_b512_stereo_inStereo_modOff_decay20_pre250_mix100_char10", 0xd127f11cc66d924eull, 2880.5289830673673, 1.01964486 },
    { "48k_b173_stereo_inStereo_modOn_decay0p5_pre0_mix0_charminus10", 0xd677ed8aba60a738ull, 2942.3266617230493, 0.499998629 },
    { "48k_b512_stereo_inStereo_modOn_decay3_pre20_mix100_charminus10", 0x935a97ebad79b523ull, 2747.5929115467839, 0.987021089 },
    { "48k_b64_stereo_inMono_modOn_decay3_pre250_mix35_char10", 0x2f81891f0334b3d9ull, 1306.4592173211349, 0.373072416 },
    { "96k_b512_stereo_inMono_modOff_decay2_pre20_mix35_char0", 0x21fb133d1f4a7847ull, 2531.6432128515321, 0.394786716 },
    { "96k_b512_stereo_inStereo_modOn_decay2_pre20_mix35_char0", 0x36beb12c4e5ad0d2ull, 2698.919696270993, 0.453112721 },
    { "96k_b64_stereo_inMono_modOn_decay8_pre60_mix35_char5", 0xcdef0e3f8dba1809ull, 2544.8812879872235, 0.379282176 },
    { "96k_b173_stereo_inStereo_modOff_decay1_pre0_mix100_charminus10", 0x82b343493788ef23ull, 1237.6687528603131, 0.477217644 },
    { "37k8_b512_stereo_inMono_modOn_decay2_pre20_mix35_char0", 0x2c14ce01ef288220ull, 1020.6545524874979, 0.426053017 },
    { "37k8_b173_stereo_inStereo_modOn_decay20_pre250_mix35_char10", 0x3e18201665e28a23ull, 1292.6349267754545, 0.420137942 },
    { "37k8_b64_stereo_inStereo_modOff_decay0p5_pre10_mix100_charminus10", 0xd402277b196d53c0ull, 713.58927345990912, 0.616148174 },
    { "37k8_varying_stereo_inMono_modOn_decay4_pre30_mix0_char1", 0x7306716695b6f96aull, 2322.0186495169978, 0.499998629 },
    { "48k_b512_monoToStereo_inMono_modOn_decay2_pre20_mix35_char0", 0x88216ab1fe7e8fcfull, 1325.4290750275927, 0.450866103 },
    { "44k1_b173_monoToStereo_inStereo_modOff_decay6_pre80_mix70_charminus5", 0x6ad4e8b1ea7e5063ull, 530.0322682836246, 0.348160565 },
    { "48k_b512_mono_inStereo_modOn_decay2_pre20_mix35_char0", 0x42029ac44ab6d5a5ull, 666.39360189783031, 0.450866103 },
    { "48k_b64_stereo_inStereo_modOn_decay2_pre20_mix35_char0_decayAutomated", 0x1e52b952c7ade7eeull, 1606.3823902286351, 0.586961031 },
    { "44k1_varying_stereo_inMono_modOff_decay2_pre20_mix35_char0_decayAutomated", 0x5800762a019e7b0cull, 1182.1709681257412, 0.401664644 },
    { "48k_b173_stereo_inStereo_modOn_decay2_pre20_mix35_char0_allAutomated", 0x076bccffb0956a4dull, 1987.0338888073011, 0.556892574 },
    { "48k_b512_stereo_inStereo_modOn_decay5_pre20_mix35_char2_onSwitched", 0x73cf8ec4cafc1596ull, 1670.3217540109401, 0.561545551 },
    { "96k_b173_monoToStereo_inMono_modOff_decay5_pre0_mix50_charminus3_onSwitched", 0x800f48dc65abf126ull, 2013.3630553802996, 0.377408266 },
    { "176k_b512_stereo_inMono_modOff_decay1p98_pre0_mix100_char0", 0x4111252e494dc676ull, 273.59946933862125, 0.170520902 },
    { "176k_varying_monoToStereo_inStereo_modOff_decay5_pre40_mix50_char10", 0x122aa55f93397cc9ull, 2818.8862789455147, 0.334404826 },
    { "192k_b512_stereo_inStereo_modOn_decay2_pre20_mix35_char0", 0x728034623ce67468ull, 5182.2654300840886, 0.424342722 },
    { "192k_b173_stereo_inMono_modOn_decay20_pre250_mix100_charminus10", 0x40d7c0e51aa06851ull, 934.01750601107278, 0.200093776 },
    { "48k_b64_stereo_inStereo_modOn_decay2_pre20_mix35_char0_everyBlock", 0xc0044d9437ae3ecbull, 2959.4403108369761, 0.806934357 },
    { "44k1_varying_monoToStereo_inMono_modOff_decay5_pre40_mix50_char3_everyBlock", 0xa57d5347cf1a335aull, 1598.1608635558373, 0.499856889 },
    { "48k_b512_stereo_inMono_modOn_decay2_pre20_mix35_char0_everyBlockOnHeld", 0x1b85c91ceab40fd5ull, 1711.1666722712789, 0.498113751 },
    { "96k_b173_mono_inStereo_modOff_decay8_pre60_mix70_charminus5_everyBlockOnHeld", 0x6ae56b7e966449d9ull, 1274.9139291495956, 0.400477082 },
    { "192k_b512_stereo_inStereo_modOn_decay3_pre20_mix35_char2_everyBlockOnHeld", 0x06ce076c7d64d290ull, 5143.8116839873137, 0.412975162 },
    { "48k_b512_stereo_inStereo_modOff_decay0p5_pre0_mix100_char0_sine7k", 0x4200505c63e43d74ull, 126.48502494797978, 0.0351745263 },
// END GENERATED ROWS
};
