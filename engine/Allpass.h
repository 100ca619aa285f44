#pragma once

// The allpass building blocks of the tank units in one include.
#include "engine/AllpassChain.h"
#include "engine/AllpassDiffuser.h"
#include "engine/AllpassStage.h"
#include "engine/Householder.h"
