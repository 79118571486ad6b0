/*
 * Registers the listener component and records each level-loaded message as the name of the
 * receiver's GameObject and a build index.
 */
#include "Runtime/Player/Scenes/Tests/SceneTestListener.h"

#include <cstring>

#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_OBJECT_CLASS(SceneTestListener, kSceneTestListenerID, false)

std::vector<SceneTestLevelLoadedMessage>& GetSceneTestLevelLoadedMessages()
{
    static std::vector<SceneTestLevelLoadedMessage> s_Messages;
    return s_Messages;
}

void ReceiveSceneTestLevelLoaded(Object* receiver, int32_t, MessageData* data)
{
    const GameObject* owner = static_cast<Component*>(receiver)->GetGameObjectPtr();
    int32_t buildIndex = 0;
    // Copying the bytes avoids reading m_Value through a pointer of another type. Without message
    // data the index stays 0.
    if (data != nullptr)
        std::memcpy(&buildIndex, &data->m_Value, sizeof(buildIndex));
    GetSceneTestLevelLoadedMessages().push_back({owner != nullptr ? owner->GetName() : "", buildIndex});
}
