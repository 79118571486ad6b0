/*
 * Holds one pointer shared by the whole program, which the setter replaces and the getter returns
 * unchecked, so callers test it for null.
 */
#include "Runtime/Player/Scenes/SceneScriptingServices.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
constinit SeamSlot<const SceneScriptingServices*> s_SceneScriptingServices;
}

void SetSceneScriptingServices(const SceneScriptingServices* services)
{
    s_SceneScriptingServices.Set(services);
}

const SceneScriptingServices* GetSceneScriptingServices()
{
    return s_SceneScriptingServices.Get();
}
