#pragma once
// The scene's lightmap settings (class 157, "LightmapSettings"), a level manager in slot 26 of
// the manager table (GetLightmapSettings). Every scene file carries one.
//
// No lightmap or light-probe data exist yet: the class stores no fields (a file's fields are
// skipped by the type-checked read) and the lightmaps subsystem fills it in place.
//
// Main thread only.
#include "Runtime/Objects/BaseLevels/GameManager.h"

class LightmapSettings : public LevelGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(LightmapSettings, LevelGameManager)

public:
    LightmapSettings(MemLabelIdentifier label, ObjectCreationMode mode);
    ~LightmapSettings() override;
};

/// The active scene's lightmap settings (manager slot 26), or null.
LightmapSettings* GetLightmapSettings();
