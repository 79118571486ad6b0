#pragma once
// The graphics settings manager of global manager slot 6, in the least form the player's start-up
// needs: a manager of no stored fields, so that the first global managers load. The rendering
// subsystem owns its fields (shaders always included, tiers, the render pipeline asset) and its
// start-up steps (EngineGraphicsServices.h), and replaces this form when it arrives. Main thread.
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/BaseLevels/GameManager.h"

class GraphicsSettings : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(GraphicsSettings, GlobalGameManager)

public:
    GraphicsSettings(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

    /// How transparent objects sort when a camera follows the settings: 0 by distance, along
    /// (0, 0, 1) for the custom-axis mode.
    static constexpr int32_t kDefaultTransparencySortMode = 0;
    static constexpr Vector3f kDefaultTransparencySortAxis{0.0f, 0.0f, 1.0f};
    int32_t GetTransparencySortMode() const { return kDefaultTransparencySortMode; }
    Vector3f GetTransparencySortAxis() const { return kDefaultTransparencySortAxis; }
};

/// The manager of slot 6, or null while none is loaded.
GraphicsSettings* GetGraphicsSettingsPtr();

/// The rendering path of the active graphics tier: forward (1) until the tiers are loaded.
inline int32_t GetActiveTierRenderingPath()
{
    return 1;
}

/// Whether the current graphics tier allows HDR rendering: the forward tier's default (allowed)
/// until the tier settings are stored here.
bool CurrentGraphicsTierAllowsHDR();
