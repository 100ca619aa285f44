#pragma once

#include "engine/TankAPreset.h"

namespace TankAPresets
{
constexpr size_t rowCount = 5;
constexpr size_t variantCount = 2;

// The tuning record of preset row presetIndex (0 to 4), column variant (0 or 1). Allocates (the
// record's vectors), so it belongs to construction, not to the audio thread.
TankAPreset make (size_t presetIndex, size_t variant);
} // namespace TankAPresets
