#pragma once
// Stand-ins for two of the catalogue's level game managers that later subsystems build, for the
// player runner's scene tests; the rendering runner links the real occlusion settings and does
// without them. The lightmap settings (157, slot 26) have no stand-in: the scene tests that need
// them run in the rendering runner.
#include "Runtime/Objects/BaseLevels/GameManager.h"

/// "OcclusionCullingSettings" (29), global manager slot 24.
class SceneTestOcclusionSettings : public LevelGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(SceneTestOcclusionSettings, LevelGameManager)
public:
    SceneTestOcclusionSettings(MemLabelIdentifier label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}
};

/// "NavMeshSettings" (196), global manager slot 27.
class SceneTestNavMeshSettings : public LevelGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(SceneTestNavMeshSettings, LevelGameManager)
public:
    SceneTestNavMeshSettings(MemLabelIdentifier label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}
};
