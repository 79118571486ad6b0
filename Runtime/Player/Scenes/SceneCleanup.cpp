/*
 * Destroys GameObjects by instance ID around scene loads and runs the clean-up that follows a
 * load. Scene activation calls UnloadSceneObjects before it registers the new scene's objects, and
 * CleanupAfterSceneLoad once they are integrated; an additive load runs neither. Both destruction
 * entry points share one two-pass helper and then invoke objectsDestroyed, so listeners run when
 * the objects are already gone.
 */
#include "Runtime/Player/Scenes/SceneCleanup.h"

#include <sys/time.h>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/LogOnce.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Objects/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/BaseLevels/GameManager.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Scenes/NativeSceneManager.h"
#include "Runtime/Player/Scenes/SceneCleanup.h"
#include "Runtime/Player/Scenes/SceneLoadingServices.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Player/Startup/GfxDeviceServices.h"
#include "Runtime/Player/Startup/ManagedRuntimeServices.h"

namespace
{
// The delayed calls that the after-load clean-up runs.
constexpr int32_t kAfterSceneLoadDelayedCallMask = 16;

int64_t SceneCleanupNowMicroseconds()
{
    timeval now{};
    gettimeofday(&now, nullptr);
    // Seconds are widened to 64 bits before the multiplication, so it can't overflow a narrower
    // time type; 2 s and 500000 µs give 2500000.
    return int64_t(now.tv_sec) * 1000000 + int64_t(now.tv_usec);
}

// Hierarchies go from their roots, so each is destroyed in one pass; then whatever is left.
void DestroySceneGameObjects(const dynamic_array<int32_t>& instanceIDs)
{
    const TypeRecord* gameObjectType = GameObject::GetClassTypeRecord();
    for (const int32_t instanceID : instanceIDs)
    {
        // Looked up afresh for each ID, because destroying an earlier root may already have
        // removed this object; a held pointer could dangle.
        Object* object = FindRegisteredObject(instanceID);
        if (object == nullptr || !object->IsDerivedFrom(*gameObjectType))
            continue;
        const Transform* transform = static_cast<GameObject*>(object)->GetTransform();
        // A GameObject without a Transform counts as a root. One with a parent waits, since its
        // root's destruction normally takes it along.
        if (transform == nullptr || transform->GetParent() == nullptr)
            DestroyObject(object);
    }
    // Picks up children whose root was not in the list, and listed objects that are not
    // GameObjects, which the first pass skips.
    for (const int32_t instanceID : instanceIDs)
    {
        if (Object* object = FindRegisteredObject(instanceID))
            DestroyObject(object);
    }
}
} // namespace

void UnloadSceneObjects()
{
    GetGfxDeviceServices().BeforeSceneObjectsDestroyed();
    const int64_t start = SceneCleanupNowMicroseconds();

    dynamic_array<int32_t> all(kMemTempAlloc);
    CollectInstanceIDsOfType(GameObject::GetClassTypeRecord(), all);
    // GameObjects of a serialized file are assets (a prefab), not scene objects: destroying one
    // would mark it destroyed in its file for good, and it could never be loaded again. They are
    // left to the unloading of unused assets.
    dynamic_array<int32_t> doomed(kMemTempAlloc);
    // IDs are filtered into a second list before anything is destroyed. Scene activation sets the
    // keep bit on the hidden scene's objects just before this call and clears it afterwards.
    for (const int32_t instanceID : all)
    {
        const Object* object = FindRegisteredObject(instanceID);
        if (object != nullptr && !object->IsPersistent() && (object->GetPackedBits() & kKeepAcrossSceneUnloadBit) == 0)
            doomed.push_back(instanceID);
    }
    DestroySceneGameObjects(doomed);

    // Comes after the destruction because it announces and releases the scene records, leaving no
    // active scene.
    if (NativeSceneManager* manager = GetNativeSceneManager())
        manager->UnloadScenesForSingleLoad();
    GetCallbackRegistry().objectsDestroyed.Invoke();

    // Covers destruction, scene release and the callbacks, but not the graphics device step before
    // the start time; 12500 µs prints as 12.5 ms.
    const double elapsedMs = double(SceneCleanupNowMicroseconds() - start) / 1000.0;
    PrintConsole("UnloadTime: %f ms\n", elapsedMs);
}

void DestroyObjectList(const dynamic_array<int32_t>& instanceIDs)
{
    DestroySceneGameObjects(instanceIDs);
    GetCallbackRegistry().objectsDestroyed.Invoke();
}

void CleanupAfterSceneLoad()
{
    GetCallbackRegistry().afterLoad.Invoke();
    // The table and each hook in it may be null, so both are tested before every call.
    const SceneLoadingServices* services = GetSceneLoadingServices();
    if (services != nullptr && services->m_ReleaseUnusedTemporaryRenderTextures != nullptr)
        services->m_ReleaseUnusedTemporaryRenderTextures(0);
    GetGfxDeviceServices().InvalidateState();
    ClearReportedMessages();
    ManagedRuntimeServices& runtime = GetManagedRuntimeServices();
    runtime.CollectGarbage(runtime.GetMaxGeneration());
    if (services != nullptr && services->m_UpdateCullingSceneAndLights != nullptr)
        services->m_UpdateCullingSceneAndLights();
    if (GameManager* physics = GetGlobalManagerByIndex(kGlobalManagerPhysicsManager))
        physics->ApplyLoadedState(0);
    if (DelayedCallManager* delayedCalls = GetDelayedCallManager())
        delayedCalls->Update(kAfterSceneLoadDelayedCallMask);
    if (QualitySettings* quality = GetQualitySettings())
        quality->ApplySettings(-1, false);
}
