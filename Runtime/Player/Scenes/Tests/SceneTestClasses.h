#pragma once
// Stand-ins for classes the scene tests need that later subsystems build: two of the catalogue's
// level game managers, and a component that records the "OnLevelWasLoaded" messages it receives.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/BaseLevels/GameManager.h"

/// "OcclusionCullingSettings" (29), global manager slot 24.
class SceneTestOcclusionSettings : public LevelGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(SceneTestOcclusionSettings, LevelGameManager)
public:
    SceneTestOcclusionSettings(MemLabelIdentifier label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}
};

/// "LightmapSettings" (157), global manager slot 26.
class SceneTestLightmapSettings : public LevelGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(SceneTestLightmapSettings, LevelGameManager)
public:
    SceneTestLightmapSettings(MemLabelIdentifier label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}
};

/// "NavMeshSettings" (196), global manager slot 27.
class SceneTestNavMeshSettings : public LevelGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(SceneTestNavMeshSettings, LevelGameManager)
public:
    SceneTestNavMeshSettings(MemLabelIdentifier label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}
};

/// A component that records, per message, its GameObject's name and the build index it was given.
class SceneTestListener : public Component
{
    QUELT_DECLARE_OBJECT_CLASS(SceneTestListener, Component)
public:
    SceneTestListener(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
};

/// The persistent class ID of the listener, away from the catalogue's and other test classes'.
constexpr int32_t kSceneTestListenerID = 990991;

/// One received "OnLevelWasLoaded": the receiver's GameObject name and the message's build index.
struct SceneTestLevelLoadedMessage
{
    std::string gameObject;
    int32_t buildIndex;
};
/// Every message received since the last clear.
std::vector<SceneTestLevelLoadedMessage>& GetSceneTestLevelLoadedMessages();
/// The handler the fixture registers for the listener class.
void ReceiveSceneTestLevelLoaded(Object* receiver, int32_t messageIndex, MessageData* data);
