#pragma once
// The names of the device types. The numbers themselves are the player's (GfxRenderer.h), so the
// player, the platform layer and the devices name one table. Any thread.
#include "Runtime/Player/Startup/GfxRenderer.h"

/// The type's name; "" for numbers without one, "Unknown device type" above 22 (negative numbers
/// count as the large unsigned values they are).
const char* GetGfxDeviceRendererName(GfxDeviceRenderer renderer);
