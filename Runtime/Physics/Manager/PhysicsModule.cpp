#include "Runtime/Physics/Manager/PhysicsModule.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Physics/Bindings/PhysicsInternalCalls.h"
#include "Runtime/Physics/Kit/KitMaterial.h"
#include "Runtime/Physics/Kit/KitPhysics.h"
#include "Runtime/Physics/Kit/KitScene.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Manager/PhysicsModuleService.h"
#include "Runtime/Physics/Manager/PhysicsModuleState.h"
#include "Runtime/Physics/Manager/PhysicsQueryService.h"
#include "Runtime/Physics/Manager/PhysicsScene.h"
#include "Runtime/Player/Loop/PlayerLoop.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"

namespace
{
struct PhysicsModuleState
{
    KitPhysics* physics = nullptr;
    KitScene* scene = nullptr;
    bool initialized = false;
    bool sceneCallbackRegistered = false;
    bool activationCallbacksRegistered = false;
};
PhysicsModuleState s_PhysicsModule;

constexpr size_t kKitErrorBufferSize = 10240;
// The line the plain-message half of a code-1 report has always carried.
constexpr int32_t kKitInfoLine = 198;

class PhysicsErrorCallback final : public KitErrorCallback
{
public:
    void ReportError(int32_t code, const char* message, const char* file, int32_t line) override
    {
        ReportKitError(code, message, file, line);
    }
};
PhysicsErrorCallback s_PhysicsErrorCallback;

// A program that links the module registers it: the core calls the slot's function once, with the
// other optional modules, in slot order.
struct PhysicsModuleInstallation
{
    PhysicsModuleInstallation() { SetModuleRegistrationHook(kModuleSlotPhysics, &RegisterPhysicsModule); }
};
PhysicsModuleInstallation s_PhysicsModuleInstallation;

constexpr int32_t kPhysicsPreUpdateEntry = 34;
constexpr int32_t kPhysicsFixedUpdateEntry = 46;
constexpr int32_t kPhysicsPostUpdateEntry = 53;

void PhysicsPreUpdate()
{
    PhysicsManager* manager = GetPhysicsManagerIfExists();
    const TimeManager* time = GetTimeManager();
    if (manager != nullptr && time != nullptr && time->IsFixedStepDue() && IsWorldPlayingThisFrame())
        manager->PreUpdate();
}

void PhysicsFixedUpdate()
{
    PhysicsManager* manager = GetPhysicsManagerIfExists();
    const TimeManager* time = GetTimeManager();
    if (manager == nullptr)
        return;
    if (!IsWorldPlayingThisFrame())
        manager->SyncTransforms();
    else if (manager->GetAutoSimulation() && time != nullptr)
        manager->Simulate(time->GetFixedDeltaTime());
}

void PhysicsPostUpdate()
{
    if (PhysicsManager* manager = GetPhysicsManagerIfExists(); manager != nullptr && IsWorldPlayingThisFrame())
        manager->PostUpdate();
}

// The list is run by the scene clean-up once a single-mode load has destroyed the previous
// scenes' objects. ("sceneObjectsUnloading" is run by nothing, and "sceneUnloaded" runs per
// scene while its managers still exist, so neither would find the kit scene emptied.)
void RecreatePhysicsSceneAfterUnload()
{
    RecreatePhysicsSceneIfEmpty();
}

// A loaded scene's objects come up bucket by bucket (every body before any collider), each actor
// changed again as its object's parts wake: the kit holds them out of its world until all are up.
void HoldActorsWhileSceneActivates(int64_t, ApplyLoadedStateQueue&, int32_t)
{
    HoldPhysicsSceneInsertions();
}

void InsertActorsOnceSceneActivated(int64_t, ApplyLoadedStateQueue&, int32_t)
{
    InsertHeldPhysicsActors();
}

void RegisterPhysicsFieldRenames()
{
    RegisterFieldRename("PhysicsManager", "m_BounceTreshold", "m_BounceThreshold");
    RegisterFieldRename("PhysicsManager", "m_SolverIterationCount", "m_DefaultSolverIterations");
    RegisterFieldRename("PhysicsManager", "m_SolverVelocityIterationCount", "m_DefaultSolverVelocityIterations");
    RegisterFieldRename("PhysicsManager", "m_SolverVelocityIterations", "m_DefaultSolverVelocityIterations");
    RegisterFieldRename("PhysicMaterial", "bouncyness", "bounciness");
}
} // namespace

void RegisterPhysicsModule()
{
    // The module's classes (Rigidbody, PhysicsManager with InitializePhysics and CleanupPhysics as
    // its class callbacks, the colliders, PhysicMaterial) register themselves against their
    // catalogue records during static initialisation, before this runs; the catalogue's other
    // physics classes stay placeholders until they are built.
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    // Each list refuses on its own when full, with the report.
    callbacks.registerScriptBindings.Register(&RegisterPhysicsScriptBindings);
    callbacks.initialize.Register(&CreatePhysicsModuleInterface);
    callbacks.cleanup.Register(&DestroyPhysicsModuleInterface);
}

void RegisterPhysicsScriptBindings()
{
    RegisterPhysicsInternalCalls();
}

void ReportKitError(int32_t code, const char* message, const char* file, int32_t line)
{
    if (code == kKitErrorDebugWarning || code == kKitErrorPerfWarning)
        return;
    if (s_PhysicsModule.initialized)
    {
        const PhysicsManager* manager = GetPhysicsManagerIfExists();
        if (manager != nullptr && !manager->GetReportKitErrors())
            return;
    }
    char text[kKitErrorBufferSize];
    std::snprintf(text, sizeof(text), "[Physics.Kit] %s", message != nullptr ? message : "");
    text[kKitErrorBufferSize - 1] = '\0';
    if (code == kKitErrorDebugInfo)
        ReportLogEntry(text, 0, "", kKitInfoLine, kLogModeLog);
    ReportLogEntry(text, 0, file != nullptr ? file : "", line, kLogModeError);
}

void InitializePhysics()
{
    // Renames are process-wide and outlive a shutdown: registered once.
    static bool renamesRegistered = false;
    if (!renamesRegistered)
    {
        renamesRegistered = true;
        RegisterPhysicsFieldRenames();
    }

    CreatePhysicsQueryService();

    KitToleranceScale scale;
    scale.length = 1.0f;
    scale.mass = 1000.0f;
    scale.speed = 10.0f;
    s_PhysicsModule.physics = KitPhysics::Create(kKitVersion, scale, &s_PhysicsErrorCallback);
    if (s_PhysicsModule.physics == nullptr)
        ReportLogEntry("Couldn't load physics", 0, "", 0, kLogModeFatalError);
    else
    {
        // Every kit error but the debug and performance warnings reaches the callback.
        s_PhysicsModule.physics->SetErrorMask(0xFFFFFF7Du);
        CreatePhysicsScene(false, true);
        GetVehiclesModuleInterface().InitVehicleSDK();
        GetClothModuleInterface().StartClothModule();
    }

    SetPlayerLoopEntry(kPhysicsPreUpdateEntry, &PhysicsPreUpdate);
    SetPlayerLoopEntry(kPhysicsFixedUpdateEntry, &PhysicsFixedUpdate);
    SetPlayerLoopEntry(kPhysicsPostUpdateEntry, &PhysicsPostUpdate);
    if (!s_PhysicsModule.sceneCallbackRegistered)
        s_PhysicsModule.sceneCallbackRegistered = GetCallbackRegistry().objectsDestroyed.Register(&RecreatePhysicsSceneAfterUnload);
    if (!s_PhysicsModule.activationCallbacksRegistered)
    {
        CallbackRegistry& registry = GetCallbackRegistry();
        // Both or neither: a hold nobody ends would wait for the first step or query.
        if (registry.sceneActivation.Register(&HoldActorsWhileSceneActivates))
        {
            if (registry.sceneActivated.Register(&InsertActorsOnceSceneActivated))
                s_PhysicsModule.activationCallbacksRegistered = true;
            else
                registry.sceneActivation.Unregister(&HoldActorsWhileSceneActivates);
        }
    }
    s_PhysicsModule.initialized = true;
}

void CleanupPhysics()
{
    s_PhysicsModule.initialized = false;
    SetPlayerLoopEntry(kPhysicsPreUpdateEntry, nullptr);
    SetPlayerLoopEntry(kPhysicsFixedUpdateEntry, nullptr);
    SetPlayerLoopEntry(kPhysicsPostUpdateEntry, nullptr);
    DestroyPhysicsQueryService();
    if (s_PhysicsModule.sceneCallbackRegistered)
    {
        GetCallbackRegistry().objectsDestroyed.Unregister(&RecreatePhysicsSceneAfterUnload);
        s_PhysicsModule.sceneCallbackRegistered = false;
    }
    if (s_PhysicsModule.activationCallbacksRegistered)
    {
        GetCallbackRegistry().sceneActivation.Unregister(&HoldActorsWhileSceneActivates);
        GetCallbackRegistry().sceneActivated.Unregister(&InsertActorsOnceSceneActivated);
        s_PhysicsModule.activationCallbacksRegistered = false;
    }
    if (s_PhysicsModule.physics == nullptr)
        return;
    if (s_PhysicsModule.scene != nullptr)
        s_PhysicsModule.scene->SetSimulationEventCallback(nullptr);
    ReleasePhysicsScene();
    GetVehiclesModuleInterface().CloseVehicleSDK();
    s_PhysicsModule.physics->Release();
    s_PhysicsModule.physics = nullptr;
}

KitPhysics* GetKitPhysics()
{
    return s_PhysicsModule.physics;
}

KitScene* GetPhysicsScene()
{
    return s_PhysicsModule.scene;
}

bool IsPhysicsInitialized()
{
    return s_PhysicsModule.initialized;
}

void SetPhysicsSceneState(KitScene* scene)
{
    s_PhysicsModule.scene = scene;
}
