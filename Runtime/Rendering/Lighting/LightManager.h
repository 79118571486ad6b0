#pragma once
// The scene's lights as the rendering code asks after them: the active lights in list order and
// the brightest directional light, which stands in for a scene without a sun. Created and
// destroyed by the render settings' class hooks (GetLightManager is null outside them).
//
// The list holds the lights' shared records, one counted reference each, in the order they were
// added. The records lead back to their lights through the lights subsystem's operations
// (LightScriptOperations): while none are installed the brightest-light query answers null.
//
// Main thread only.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

class Object;
struct SharedLightData;

class LightManager
{
public:
    LightManager() = default;
    /// Releases the reference of every light still listed.
    ~LightManager();
    LightManager(const LightManager&) = delete;
    LightManager& operator=(const LightManager&) = delete;

    /// Appends an active light's record and takes one reference; a record already listed, or
    /// null, changes nothing.
    void AddLight(SharedLightData* light);
    /// Takes the record out of the list (the others keep their order) and drops its reference;
    /// nothing for a record not listed.
    void RemoveLight(SharedLightData* light);
    /// The active lights' records in list order.
    const dynamic_array<SharedLightData*>& GetLights() const { return m_Lights; }

    /// The number of active lights.
    int32_t GetLightCount() const { return static_cast<int32_t>(m_Lights.size()); }
    /// Among the active directional lights that are not baked only, the one with the highest
    /// (0.3 red + 0.59 green + 0.11 blue) times intensity (the first on ties); null when there is
    /// none or no light operations are installed to name the light of a record.
    Object* FindBrightestDirectionalLight() const;

private:
    dynamic_array<SharedLightData*> m_Lights{kMemRenderer};
};

/// The manager, or null before CreateLightManager and after DestroyLightManager.
LightManager* GetLightManager();
/// Makes the manager unless it exists.
void CreateLightManager();
/// Frees the manager (nothing when there is none).
void DestroyLightManager();
