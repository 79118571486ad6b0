#include "Runtime/Player/Scenes/SceneLoadingServices.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
constinit SeamSlot<const SceneLoadingServices*> s_SceneLoadingServices;
}

void SetSceneLoadingServices(const SceneLoadingServices* services)
{
    s_SceneLoadingServices.Set(services);
}

const SceneLoadingServices* GetSceneLoadingServices()
{
    return s_SceneLoadingServices.Get();
}
