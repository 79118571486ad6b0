#include "Runtime/Player/Startup/EngineInitialization.h"

#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Files/AsyncReadManager.h"
#include "Runtime/Core/Jobs/BackgroundWorker.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Values/EngineVersion.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Shutdown/EngineCleanupServices.h"
#include "Runtime/Objects/Types/RegisterAllClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Player/Input/JoystickNameRegistry.h"
#include "Runtime/Player/Loop/PlayerLoop.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Player/Settings/PlayerSettingsServices.h"
#include "Runtime/Player/Startup/EngineGraphicsServices.h"
#include "Runtime/Player/Startup/GfxDeviceOptions.h"
#include "Runtime/Player/Startup/GfxDeviceServices.h"
#include "Runtime/Player/Startup/GfxRenderer.h"
#include "Runtime/Player/Startup/ManagedRuntimeServices.h"
#include "Runtime/Player/Startup/PlayerPlatformServices.h"
#include "Runtime/Player/Unloading/UnloadUnusedAssets.h"

namespace
{
bool s_EngineGraphicsInitialized = false;

int32_t JobQueueWorkersPerProcessor()
{
    return kJobQueueWorkersPerProcessor;
}

constinit SeamSlot<JobQueueWorkersHook> s_JobQueueWorkersSlot{&JobQueueWorkersPerProcessor};

// The application services with the player settings' texts: whatever the start-up installed
// before (the data folder, the user folders) is kept and the three texts are added to it.
ApplicationServices s_EngineApplicationServices;

void InstallPlayerSettingsServices()
{
    InstallPlayerSettingsHooks();
    s_EngineApplicationServices = GetApplicationServices();
    FillPlayerSettingsApplicationServices(s_EngineApplicationServices);
    SetApplicationServices(&s_EngineApplicationServices);
}

// The engine's clean-up at quit learns of the device and of the graphics set up here; members
// another subsystem installed before are kept.
EngineCleanupServices s_EngineCleanupServices;

bool EngineHasGfxDevice()
{
    return GetGfxDeviceServices().HasDevice();
}

void CleanupEngineGraphicsAtQuit()
{
    CleanupEngineGraphics();
}

void InstallEngineCleanupServices()
{
    s_EngineCleanupServices = GetEngineCleanupServices();
    s_EngineCleanupServices.hasGfxDevice = &EngineHasGfxDevice;
    s_EngineCleanupServices.cleanupEngineGraphics = &CleanupEngineGraphicsAtQuit;
    SetEngineCleanupServices(&s_EngineCleanupServices);
}

void GetPlatformLayerJoystickNames(dynamic_array<core::string>& names)
{
    GetPlayerPlatformServices().GetJoystickNames(names);
}

void RegisterAndNumberClasses()
{
    TypeRegistry* registry = GetTypeRegistry();
    // Classes are registered and numbered once per process; a registry that is numbered already
    // (an engine started again in the same process) would only report every class as a clash.
    if (registry == nullptr || registry->GetRuntimeTypeCount() != 0)
        return;
    RegisterAllClasses();
    registry->InitializeTypeIndices();
}

void ResolveGraphicsSettingsReferences()
{
    if (GetGlobalManagerByIndex(kGlobalManagerGraphicsSettings) != nullptr)
        GetEngineGraphicsServices().ResolveGraphicsSettingsReferences();
}

void UpdateRendererRegistry()
{
    GetEngineGraphicsServices().UpdateRendererRegistry();
}
} // namespace

bool InitializeEngine()
{
    CurrentThread::EnsureMainThreadRecorded();

    RegisterAndNumberClasses();
    InstallUnloadUnusedAssets();
    // The table's instance IDs come from the stored-object manager and its classes from the
    // numbered registry; both exist by now. Nothing is loaded until a resource is asked for.
    InitializeBuiltinResources();

    ManagedRuntimeServices& managedRuntime = GetManagedRuntimeServices();
    managedRuntime.CreateRuntimeServices();

    CreateAsyncReadManager();

    // The handler table's rows need the numbered classes; the global manager slots learn their
    // classes by name, so every class must be registered first.
    if (const TypeRegistry* registry = GetTypeRegistry())
        GetMessageHandlerTable().Initialize(*registry, *Object::GetClassTypeRecord());
    FillGlobalManagerTableTypes();
    InstallPlayerSettingsServices();
    InstallEngineCleanupServices();
    SetPlatformJoystickNamesHook(&GetPlatformLayerJoystickNames);

    GetEngineGraphicsServices().CreateTemporaryRenderTexturePool();

    ModuleCallbacks& modules = GetModuleCallbacks();
    // The modules registered with the classes already; this registers them where that was skipped.
    modules.RegisterModules();
    modules.initialize.Invoke();

    PlayerPlatformServices& platform = GetPlayerPlatformServices();
    platform.CreateScreenManager();
    // The null device has no displays to list.
    if (GetGfxDeviceOptions().forcedRenderer != kGfxRendererNull)
        platform.FillDisplayList();
    platform.ResetMouseAccumulators();

    if (const TypeRegistry* registry = GetTypeRegistry())
        registry->CallInitializeClass();

    RegisterPlayerLoopSlots();
    // Last, so that the modules' start-up sees the loop's slots and every class in place.
    GetCallbackRegistry().engineInitialized.Invoke();
    return true;
}

void SetJobQueueWorkersHook(JobQueueWorkersHook hook)
{
    s_JobQueueWorkersSlot.Set(hook);
}

bool InitializeEngineGraphics(bool batchMode)
{
    if (s_EngineGraphicsInitialized)
        return true;

    PrintConsole("Initialize engine version: %s\n", GetEngineVersion());
    GetPlayerPlatformServices().SetBatchMode(batchMode);
    // A run without graphics is a batch run ("nographics" sets it without "batchmode"), and the
    // device's threading is decided from it before the main loop records it.
    if (batchMode)
        SetBatchMode(true);

    if (!CreateGfxDevice())
        return false;

    // The graphics clean-up leaves the job system running; graphics initialised again use it.
    InitializeJobSystem(s_JobQueueWorkersSlot.Get()());

    EngineGraphicsServices& graphics = GetEngineGraphicsServices();
    graphics.InitializeShaderLookup();
    graphics.CreateGlobalShaderState();

    if (const TypeRegistry* registry = GetTypeRegistry())
        registry->CallPostInitializeClass();
    GetMessageHandlerTable().Build();

    graphics.PrepareResourceGraphics();
    graphics.InitializeMeshGraphics();
    graphics.LoadErrorShader();

    // Each entry is taken out first, so that graphics initialised again after a clean-up do not
    // register it twice.
    CallbackRegistry& callbacks = GetCallbackRegistry();
    if (GetGlobalManagerByIndex(kGlobalManagerGraphicsSettings) != nullptr)
    {
        callbacks.beforeFirstScene.Unregister(&ResolveGraphicsSettingsReferences);
        callbacks.beforeFirstScene.Register(&ResolveGraphicsSettingsReferences);
        graphics.UpdateGraphicsSettingsSelection();
    }
    // Kept for the renderers that register late; nothing in the player runs this list.
    callbacks.rendererRegistration.Unregister(&UpdateRendererRegistry);
    callbacks.rendererRegistration.Register(&UpdateRendererRegistry);

    s_EngineGraphicsInitialized = true;
    callbacks.engineGraphicsInitialized.Invoke();
    return true;
}

bool CleanupEngineGraphics()
{
    if (!s_EngineGraphicsInitialized)
        return true;
    EngineGraphicsServices& graphics = GetEngineGraphicsServices();
    graphics.ReleaseErrorShader();
    graphics.ReleaseResourceGraphics();
    DestroyBuiltinResources();
    graphics.DestroyGlobalShaderState();
    DestroyGfxDevice();
    s_EngineGraphicsInitialized = false;
    return true;
}

bool IsEngineGraphicsInitialized()
{
    return s_EngineGraphicsInitialized;
}

bool CompareObjectsByExecutionOrder(int32_t first, int32_t second)
{
    return GetManagedRuntimeServices().CompareScriptExecutionOrder(first, second);
}
