#pragma once
// Test helper: a component that records the "OnLevelWasLoaded" messages it receives, which the
// scene fixture registers as the listener class of its levels.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Objects/BaseLevels/Component.h"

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
