/*
 * Creates the GI runtime manager and connects it to the rest of the engine. Start and shutdown are
 * the two ends; between them the player loop, the scene loader and the free functions reach the
 * manager through small forwarding functions. These share the pointer s_Manager, and each checks
 * it for null, so a call before start or after shutdown has no effect or gets a default answer.
 * Shutdown cuts the outside connections before it destroys the manager, and the kit's allocator
 * goes after the manager.
 */
#include "Runtime/GI/Enlighten/Module/GIModule.h"

#include <new>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GI/Enlighten/Debug/GIDebugDraw.h"
#include "Runtime/GI/Enlighten/Manager/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/Module/GIKitAllocatorSetup.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Player/Scenes/SceneLoadingServices.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"

namespace
{
// Owned here and set only by start and shutdown; non-null means the module is running.
EnlightenRuntimeManager* s_Manager = nullptr;
// The installed scene-loading record with the GI's hooks added.
SceneLoadingServices s_SceneLoadingServices;

void GIPlayerLoopUpdate()
{
    if (s_Manager != nullptr)
        s_Manager->Update();
}

bool GIRuntimeExists()
{
    return s_Manager != nullptr;
}

// Preload thread: only flags, which the main thread acts on.
void GILoadBegins()
{
    if (s_Manager != nullptr)
        s_Manager->BeginSceneGIDataLoad();
}

void GILoadedData(int32_t)
{
    if (s_Manager != nullptr)
        s_Manager->DeferAllMaterialUpdates();
}

void GILoadedDataFinished(int32_t)
{
    if (s_Manager != nullptr)
        s_Manager->DeferEnvironmentInvalidation();
}

// Without a manager, or with an object that is not a LightmapSettings, there is nothing to
// integrate and the answer is true, so the load is not held up. The type check is also what makes
// the downcast below valid.
bool GIIsReadyForScene(int32_t budgetMs, int32_t sceneHandle, Object& lightmapSettings, int32_t loadMode)
{
    if (s_Manager == nullptr || !lightmapSettings.IsDerivedFrom(*LightmapSettings::GetClassTypeRecord()))
        return true;
    return s_Manager->IntegrateSceneGIData(budgetMs, sceneHandle, static_cast<LightmapSettings&>(lightmapSettings),
        loadMode);
}

void InstallSceneLoadingHooks()
{
    // Members other subsystems installed before stay as they are.
    if (const SceneLoadingServices* installed = GetSceneLoadingServices())
        s_SceneLoadingServices = *installed;
    s_SceneLoadingServices.m_GIRuntimeExists = &GIRuntimeExists;
    s_SceneLoadingServices.m_GILoadBegins = &GILoadBegins;
    s_SceneLoadingServices.m_GILoadedData = &GILoadedData;
    s_SceneLoadingServices.m_GILoadedDataFinished = &GILoadedDataFinished;
    s_SceneLoadingServices.m_GIIsReadyForScene = &GIIsReadyForScene;
    // The services are given the address, not a copy, so the record has static storage.
    SetSceneLoadingServices(&s_SceneLoadingServices);
}

void RemoveSceneLoadingHooks()
{
    const SceneLoadingServices* installed = GetSceneLoadingServices();
    if (installed == nullptr)
        return;
    // Whoever installed a record after this one copied the hooks into theirs: they go from there.
    SceneLoadingServices* record = installed == &s_SceneLoadingServices ? &s_SceneLoadingServices
                                                                        : const_cast<SceneLoadingServices*>(installed);
    // One hook stands for all five, since they are installed together. A record that does not
    // carry it is left untouched.
    if (record->m_GIRuntimeExists != &GIRuntimeExists)
        return;
    record->m_GIRuntimeExists = nullptr;
    record->m_GILoadBegins = nullptr;
    record->m_GILoadedData = nullptr;
    record->m_GILoadedDataFinished = nullptr;
    record->m_GIIsReadyForScene = nullptr;
}

// Covers a process that ends without the quit callback. If that callback ran first, shutdown finds
// no manager and returns.
RegisterRuntimeInitializeAndCleanup s_GIModuleRegistration([](void*) { GIModuleStart(); },
    [](void*) { GIModuleShutdown(); }, 0);
} // namespace

void GIModuleStart()
{
    // Also keeps the callbacks below from being registered twice.
    if (s_Manager != nullptr)
        return;
    InstallGIKitAllocator();
    void* block = AllocateMemory(sizeof(EnlightenRuntimeManager), 16, kMemGI, kAllocateOptionNone, __FILE__, __LINE__);
    if (block == nullptr)
        return;
    s_Manager = new (block) EnlightenRuntimeManager();
    SetGIRuntimeManager(s_Manager);
    CallbackRegistry& callbacks = GetCallbackRegistry();
    callbacks.quitting.Register(&GIModuleShutdown);
    SetPlayerLoopEntry(kGIPlayerLoopEntry, &GIPlayerLoopUpdate);
    callbacks.gfxDeviceInitialized.Register(&UpdateGIOutputTextureFormatForDevice);
    InstallSceneLoadingHooks();
}

void GIModuleShutdown()
{
    if (s_Manager == nullptr)
        return;
    RemoveSceneLoadingHooks();
    SetGIRuntimeManager(nullptr);
    SetPlayerLoopEntry(kGIPlayerLoopEntry, nullptr);
    // The debug view's materials go while the shaders they were made from still exist.
    ReleaseGIDebugMaterials();
    EnlightenRuntimeManager* manager = s_Manager;
    // Cleared before the destructor runs, so the functions of this unit already answer that no
    // manager exists while it is being taken down.
    s_Manager = nullptr;
    manager->~EnlightenRuntimeManager();
    FreeMemory(manager, kMemGI);
    RemoveGIKitAllocator();
    CallbackRegistry& callbacks = GetCallbackRegistry();
    // Unregistering names the same function pointers that start registered.
    callbacks.quitting.Unregister(&GIModuleShutdown);
    callbacks.gfxDeviceInitialized.Unregister(&UpdateGIOutputTextureFormatForDevice);
}

EnlightenRuntimeManager* GetEnlightenRuntimeManager()
{
    return s_Manager;
}

bool IsEnlightenRuntimeManagerCreated()
{
    return s_Manager != nullptr;
}

// Returns false without a manager; otherwise the answer is that of the manager's queue.
bool UpdateGIMaterialsForTerrain(int32_t terrainInstanceID, float x, float y, float width, float height)
{
    return s_Manager != nullptr && s_Manager->QueueMaterialsForTerrain(terrainInstanceID, x, y, width, height);
}
