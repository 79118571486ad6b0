#pragma once
// The graphics settings manager of global manager slot 6, in the least form the player's start-up
// needs: a manager of no stored fields, so that the first global managers load. The rendering
// subsystem owns its fields (shaders always included, tiers, the render pipeline asset) and its
// start-up steps (EngineGraphicsServices.h), and replaces this form when it arrives. Main thread.
#include "Runtime/Objects/BaseLevels/GameManager.h"

class GraphicsSettings : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(GraphicsSettings, GlobalGameManager)

public:
    GraphicsSettings(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
};

/// The manager of slot 6, or null while none is loaded.
GraphicsSettings* GetGraphicsSettingsPtr();

/// The rendering path of the active graphics tier: forward (1) until the tiers are loaded.
inline int32_t GetActiveTierRenderingPath()
{
    return 1;
}
