/*
 * Routes root-list changes and scene queries through one installed service table. Adding links the
 * transform's own node and then records the scene, while removal works on the node alone and needs
 * no services.
 */
#include "Runtime/Objects/Transform/SceneRootServices.h"

#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
constinit SeamSlot<const SceneRootServices*> s_SceneRootServices;
}

void SetSceneRootServices(const SceneRootServices* services)
{
    s_SceneRootServices.Set(services);
}

const SceneRootServices* GetSceneRootServices()
{
    return s_SceneRootServices.Get();
}

void AddRootToScene(SceneRecord* scene, Transform& transform)
{
    TransformListNode& node = transform.GetSceneRootNode();
    const SceneRootServices* services = GetSceneRootServices();
    // A linked node returns before anything changes, so a transform must leave one scene before it
    // can join another.
    if (node.IsLinked() || services == nullptr || scene == nullptr)
        return;
    services->getRootList(scene)->PushBack(node);
    transform.SetRootSceneInternal(scene);
    // The callback runs last, when the node is already linked and the root scene set.
    if (services->rootGameObjectJoined != nullptr && transform.GetGameObjectPtr() != nullptr)
        services->rootGameObjectJoined(scene, transform.GetGameObjectPtr());
}

void RemoveRootFromScene(Transform& transform, bool flag)
{
    (void)flag;
    TransformListNode& node = transform.GetSceneRootNode();
    // Unlink dereferences both neighbours, which are null in an unlinked node.
    if (node.IsLinked())
        SceneRootList::Unlink(node);
    transform.SetRootSceneInternal(nullptr);
}

SceneRecord* GetActiveScene()
{
    const SceneRootServices* services = GetSceneRootServices();
    return services != nullptr ? services->getActiveScene() : nullptr;
}

SceneRecord* GetLastLoadedScene()
{
    const SceneRootServices* services = GetSceneRootServices();
    return services != nullptr ? services->getLastLoadedScene() : nullptr;
}
