#include "Runtime/Player/Scenes/SceneLoading.h"

// Skeleton so that the other areas link until scene loading is built.
bool ResolveSceneBuildIndexAndPath(const core::string&, int32_t, SceneResolution&) { return false; }
bool CanStreamedLevelBeLoadedByName(const core::string&) { return false; }
SceneLoadOperation* LoadSceneByNameOrIndex(const core::string&, int32_t, bool, bool) { return nullptr; }
SceneLoadOperation* LoadSceneAsync(const core::string&, const core::string&, const core::string&, const GUID&, int32_t,
    int32_t, bool, SceneRecord** scene)
{
    if (scene != nullptr)
        *scene = nullptr;
    return nullptr;
}
SceneRecord* LoadScene(const core::string&, const core::string&, const core::string&, const GUID&, int32_t, int32_t)
{
    return nullptr;
}
SceneLoadOperation* QueueSceneLoad(SceneRecord*, const core::string&, int32_t, bool) { return nullptr; }
