#pragma once
// The graphics settings manager of global manager slot 6, in the least form the player's start-up
// needs: the rendering subsystem owns its stored fields (shaders always included, tiers, the
// render pipeline asset) and replaces this form when it arrives. Until then a stored record reads
// as no fields, and the two start-up operations have nothing to resolve or select. Main thread.
#include "Runtime/Objects/BaseLevels/GameManager.h"

class GraphicsSettings : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(GraphicsSettings, GlobalGameManager)

public:
    GraphicsSettings(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

    /// Resolves the list of objects the settings refer to again (before the first scene).
    void RegenerateReferencedObjects() {}
    /// Picks the settings of the current graphics tier.
    void UpdateCurrentSettings() {}
};

/// The manager of slot 6, or null while none is loaded.
GraphicsSettings* GetGraphicsSettingsPtr();
