#pragma once
// The identity the kit gives a driver that has none of its own: the CRC-32 of its name in each of
// the four 32-bit words, so the same device keeps its identity from run to run. Any thread.
#include "Modules/Audio/Kit/AudioKitTypes.h"

FMOD_GUID AudioKitDriverGUID(const char* name);
