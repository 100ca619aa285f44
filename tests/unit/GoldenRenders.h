#pragma once

#include <cstdint>

// Stored renders of the golden test (GoldenRenderTests.cpp): the FNV-1a hash of every output
// float's bits, the output's energy and its peak, one row per configuration. Generated; see the
// comment at the top of GoldenRenderTests.cpp before editing.
struct StoredRender
{
    const char* name;
    std::uint64_t hash;
    double energy;
    double peak;
};

inline constexpr StoredRender goldenRenders[] = {
// BEGIN GENERATED ROWS
    { "44k1_b512_stereo_inMono_modOff_decay2_pre20_mix35_char0", 0x13541c934b5bb965ull, 1183.1331830534009, 0.418385774 },
    { "44k1_b512_stereo_inStereo_modOn_decay2_pre20_mix35_char0", 0x4bfde655ebfc70a2ull, 1353.6744174667276, 0.604043186 },
    { "44k1_b64_stereo_inStereo_modOff_decay5_pre0_mix100_char3", 0x609decc1dbd7a2ccull, 2541.2428714548682, 0.996159256 },
    { "44k1_b173_stereo_inMono_modOn_decay1_pre250_mix35_charminus4", 0xba97da29344f4fb5ull, 1176.0494049163844, 0.368745178 },
    { "44k1_varying_stereo_inMono_modOff_decay10_pre40_mix50_char7p5", 0xb13c3f4d7e6fe135ull, 807.79160533430559, 0.395521581 },
    { "48k_b512_stereo_inMono_modOff_decay1p98_pre0_mix100_char0", 0x6db14dfa52b897a6ull, 354.10139244662247, 0.369600177 },
    { "48k_b512_stereo_inMono_modOn_decay2_pre20_mix35_char0", 0x6430a0f255923bffull, 1286.8050823114538, 0.409714103 },
    { "48k_b512_stereo_inStereo_modOff_decay2_pre20_mix35_char0", 0x7365a1681d963e55ull, 1486.8314763802985, 0.5623281 },
    { "48k_b512_stereo_inStereo_modOn_decay2_pre20_mix35_char0", 0x229bad2c3b91f218ull, 1488.2197986926606, 0.54273653 },
    { "48k_b64_stereo_inMono_modOff_decay5_pre20_mix35_char2", 0xf8cbe63f15aab9d6ull, 1298.1750557050075, 0.410679936 },
    { "48k_b64_stereo_inStereo_modOn_decay5_pre20_mix35_char2", 0xea939e460be7bf67ull, 1531.4337025434788, 0.563390076 },
    { "48k_b173_stereo_inStereo_modOff_decay2_pre100_mix60_charminus2", 0x1ef57f191f57e65full, 1122.9577555923593, 0.555658937 },
    { "48k_varying_stereo_inStereo_modOn_decay3_pre20_mix35_char4", 0xf8f5ed29cfa8e65dull, 1502.8587839348982, 0.516079605 },
    { "48k_varying_stereo_inMono_modOff_decay15_pre5_mix80_charminus7", 0x9bf643a6552b164eull, 614.32458083147094, 0.365881473 },
    { "48k_b512_stereo_inStereo_modOn_decay0p5_pre20_mix35_char0", 0x53e5913cd8f0fa30ull, 1399.2787369853756, 0.521043301 },
    { "48k_b512_stereo_inMono_modOn_decay20_pre20_mix35_char0", 0x447163404210c85aull, 1308.2456854649938, 0.394306749 },
    { "48k_b512_stereo_inStereo_modOff_decay20_pre250_mix100_char10", 0x2d0b8be0e5f5a43aull, 2889.1424797256832, 1.01809883 },
    { "48k_b173_stereo_inStereo_modOn_decay0p5_pre0_mix0_charminus10", 0xd677ed8aba60a738ull, 2942.3266617230493, 0.499998629 },
    { "48k_b512_stereo_inStereo_modOn_decay3_pre20_mix100_charminus10", 0x670df6e3dbf7486dull, 2762.8215675336996, 0.993831754 },
    { "48k_b64_stereo_inMono_modOn_decay3_pre250_mix35_char10", 0x06cf223b761bf427ull, 1306.509841077162, 0.372921765 },
    { "96k_b512_stereo_inMono_modOff_decay2_pre20_mix35_char0", 0xefb3f4e8cbe0e5d0ull, 2531.6442917612858, 0.394785047 },
    { "96k_b512_stereo_inStereo_modOn_decay2_pre20_mix35_char0", 0x9bada131999f15b6ull, 2698.92605276016, 0.453054219 },
    { "96k_b64_stereo_inMono_modOn_decay8_pre60_mix35_char5", 0xcb674ad5aaf34784ull, 2544.8804900862056, 0.379252523 },
    { "96k_b173_stereo_inStereo_modOff_decay1_pre0_mix100_charminus10", 0x2f17d8975cb7b467ull, 1237.6684759870041, 0.477235436 },
    { "37k8_b512_stereo_inMono_modOn_decay2_pre20_mix35_char0", 0x2c14ce01ef288220ull, 1020.6545524874979, 0.426053017 },
    { "37k8_b173_stereo_inStereo_modOn_decay20_pre250_mix35_char10", 0xadb5f9bf16d97651ull, 1292.6345694359309, 0.420137823 },
    { "37k8_b64_stereo_inStereo_modOff_decay0p5_pre10_mix100_charminus10", 0x70ad10c32d4afd4eull, 713.59150446226033, 0.616145968 },
    { "37k8_varying_stereo_inMono_modOn_decay4_pre30_mix0_char1", 0x7306716695b6f96aull, 2322.0186495169978, 0.499998629 },
    { "48k_b512_monoToStereo_inMono_modOn_decay2_pre20_mix35_char0", 0xdecca06f888328b4ull, 1325.587690145157, 0.44800517 },
    { "44k1_b173_monoToStereo_inStereo_modOff_decay6_pre80_mix70_charminus5", 0x4f0c102bfe043785ull, 531.50916751715909, 0.347605765 },
    { "48k_b512_mono_inStereo_modOn_decay2_pre20_mix35_char0", 0x24b452607e7f5673ull, 666.47553155065691, 0.44800517 },
    { "48k_b64_stereo_inStereo_modOn_decay2_pre20_mix35_char0_decayAutomated", 0x5c997eceb19a71c6ull, 1607.4512216222868, 0.58443749 },
    { "44k1_varying_stereo_inMono_modOff_decay2_pre20_mix35_char0_decayAutomated", 0x64e1474a8a88bc72ull, 1182.2331702472206, 0.401882052 },
    { "48k_b173_stereo_inStereo_modOn_decay2_pre20_mix35_char0_allAutomated", 0x599182224109e476ull, 1991.774653332345, 0.558739185 },
    { "48k_b512_stereo_inStereo_modOn_decay5_pre20_mix35_char2_onSwitched", 0xba22e5b5962db5eaull, 1671.9758323297201, 0.563390076 },
    { "96k_b173_monoToStereo_inMono_modOff_decay5_pre0_mix50_charminus3_onSwitched", 0x8a8437280c868462ull, 2013.3690074424771, 0.377378225 },
    { "176k_b512_stereo_inMono_modOff_decay1p98_pre0_mix100_char0", 0x64ed774660fd6c7dull, 273.59246328076546, 0.170505017 },
    { "176k_varying_monoToStereo_inStereo_modOff_decay5_pre40_mix50_char10", 0x502966c7a2af4248ull, 2818.8871180338215, 0.334415376 },
    { "192k_b512_stereo_inStereo_modOn_decay2_pre20_mix35_char0", 0x9b6289b4a17490eaull, 5182.2830751778638, 0.42427054 },
    { "192k_b173_stereo_inMono_modOn_decay20_pre250_mix100_charminus10", 0xed58cc0b8dba8eebull, 934.07369715895277, 0.200061351 },
    { "48k_b64_stereo_inStereo_modOn_decay2_pre20_mix35_char0_everyBlock", 0x9e844b6799854066ull, 2958.7898365201431, 0.820329666 },
    { "44k1_varying_monoToStereo_inMono_modOff_decay5_pre40_mix50_char3_everyBlock", 0x604f165f2a25115bull, 1598.7903447070237, 0.499856889 },
    { "48k_b512_stereo_inMono_modOn_decay2_pre20_mix35_char0_everyBlockOnHeld", 0x218cfa0767722cd0ull, 1711.2190837980263, 0.494719297 },
    { "96k_b173_mono_inStereo_modOff_decay8_pre60_mix70_charminus5_everyBlockOnHeld", 0x3dfeb4c1babc86c9ull, 1274.922494569274, 0.400474519 },
    { "192k_b512_stereo_inStereo_modOn_decay3_pre20_mix35_char2_everyBlockOnHeld", 0x51f4a50bfc6b012dull, 5143.8934817486452, 0.412972391 },
// END GENERATED ROWS
};
