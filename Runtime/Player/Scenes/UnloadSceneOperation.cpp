#include "Runtime/Player/Scenes/UnloadSceneOperation.h"

#include "Runtime/Player/Scenes/NativeSceneManager.h"

UnloadSceneOperation::UnloadSceneOperation(MemLabelIdentifier label, int32_t sceneHandle)
    : PreloadManagerOperation(label)
    , m_SceneHandle(sceneHandle)
{
}

void UnloadSceneOperation::Perform()
{
}

void UnloadSceneOperation::IntegrateMainThread()
{
    if (NativeSceneManager* manager = GetNativeSceneManager())
    {
        SceneRecord* scene = manager->GetSceneByHandle(m_SceneHandle);
        // The hidden scene answers its handle too but is never in the list: it is not unloaded.
        if (scene != nullptr && scene != &manager->GetDontDestroyOnLoadScene())
        {
            manager->UnloadSceneInternal(scene);
            manager->RemoveScene(scene);
        }
    }
    m_SceneHandle = 0;
    SetProgress(1.0f);
}
