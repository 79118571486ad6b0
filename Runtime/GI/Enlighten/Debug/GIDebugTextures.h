#pragma once
// The textures the GI debug view shows for one system: its rendered albedo or emission, its
// irradiance or directionality output (the system's rectangle of its atlas), or the direct light
// on each of its input points. Built on demand and owned by the caller (the debug state caches
// one). Main thread; the input lighting waits for the kit's command thread.
#include <cstdint>

#include "Runtime/GI/Kit/GeoGuid.h"

class EnlightenRuntimeManager;
class EnlightenSceneMapping;
class Texture2D;

/// The size of the debug texture of `kind` (1 albedo, 2 emission, 0, 3, 4 the system's output, 7
/// the input points in a near-square); false for another kind, a system without data, or albedo
/// or emission never rendered.
bool GetGIDebugTextureSize(EnlightenRuntimeManager& manager, const Geo::GeoGuid& system, int32_t kind, int32_t& width,
    int32_t& height);
/// A new texture of `kind` filled from the system's data; null when there is nothing to show.
Texture2D* BuildGIDebugTexture(EnlightenRuntimeManager& manager, const EnlightenSceneMapping& mapping,
    const Geo::GeoGuid& system, int32_t kind);
