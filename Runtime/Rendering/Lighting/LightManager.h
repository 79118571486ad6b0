#pragma once
// The scene's lights as the rendering code asks after them: the active lights in list order and
// the brightest directional light, which stands in for a scene without a sun. Created and
// destroyed by the render settings' class hooks (GetLightManager is null outside them).
//
// No light class exists yet, so the list is always empty and the brightest-light query answers
// null; the lights subsystem fills both in place.
//
// Main thread only.
#include <cstdint>

class Light;

class LightManager
{
public:
    LightManager() = default;
    LightManager(const LightManager&) = delete;
    LightManager& operator=(const LightManager&) = delete;

    /// The number of active lights.
    int32_t GetLightCount() const { return 0; }
    /// Among the active directional lights, the one with the highest luminance times intensity
    /// (the first on ties); null when there is none.
    Light* FindBrightestDirectionalLight() const { return nullptr; }
};

/// The manager, or null before CreateLightManager and after DestroyLightManager.
LightManager* GetLightManager();
/// Makes the manager unless it exists.
void CreateLightManager();
/// Frees the manager (nothing when there is none).
void DestroyLightManager();
