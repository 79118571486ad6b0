#include "Runtime/Networking/Transport/Module/TransportModule.h"

#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Networking/Transport/Bindings/NetworkTransportBindings.h"
#include "Runtime/Networking/Transport/Manager/TransportManager.h"
#include "Runtime/Player/Loop/PlayerLoop.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"

namespace
{
void* FindZNetStaticUpdate()
{
    return FindScriptingClassMethod("QueltEngine.Networking.dll", "QueltEngine.Networking", "NetworkIdentity", "ZNetStaticUpdate");
}

void InvokeZNetStaticUpdate(void* method)
{
    ManagedMethodCall call;
    call.InitForMethod(static_cast<ScriptingMethodPtr>(method));
    // The call logs a managed exception itself; it still needs somewhere to put it.
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(&exception);
}

TransportScriptUpdateCalls g_Calls{&FindZNetStaticUpdate, &InvokeZNetStaticUpdate};

// The cached method holder. It is made on the first playing frame; from then on the scripting
// classes' refresh (a domain reload) looks the method up again and their clean-up forgets it, so
// no frame calls a method of an unloaded assembly.
bool g_HolderMade = false;
void* g_ZNetStaticUpdate = nullptr;

void RefreshZNetStaticUpdate()
{
    g_ZNetStaticUpdate = g_Calls.find();
}

void ForgetZNetStaticUpdate()
{
    g_ZNetStaticUpdate = nullptr;
}

// The module's engine-initialise and engine-cleanup entries have nothing to do: the manager is made
// by the script's Init and shut down by it or by the process clean-up.
void InitializeTransportModule() {}
void CleanupTransportModule() {}

void OnGlobalManager(bool live)
{
    SetPlayerLoopEntry(kPlayerLoopEntryTransport, live ? &TransportPlayerLoopUpdate : nullptr);
}

void RegisterOnce(CallbackArray<>& list, CallbackArray<>::Function function)
{
    if (!list.Contains(function))
        list.Register(function);
}

struct TransportModuleInstallation
{
    TransportModuleInstallation()
    {
        SetModuleRegistrationHook(kModuleSlotMultiplayerTransport, &RegisterTransportCallbacks);
        TransportManager::SetGlobalManagerHook(&OnGlobalManager);
    }
};
TransportModuleInstallation s_TransportModuleInstallation;

// A game that never calls Shutdown still stops the reactor and worker threads before the process's
// statics go.
RegisterRuntimeInitializeAndCleanup g_TransportShutdownAtCleanup(
    nullptr, [](void*) { TransportManager::Shutdown(); }, 0, nullptr);
} // namespace

void RegisterTransportCallbacks()
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    RegisterOnce(callbacks.registerScriptBindings, &RegisterNetworkTransportBindings);
    RegisterOnce(callbacks.initialize, &InitializeTransportModule);
    RegisterOnce(callbacks.cleanup, &CleanupTransportModule);
}

void TransportPlayerLoopUpdate()
{
    if (!IsWorldPlayingThisFrame())
        return;
    if (!g_HolderMade)
    {
        g_HolderMade = true;
        RegisterScriptingClassesCleanup(&RefreshZNetStaticUpdate, &ForgetZNetStaticUpdate);
        g_ZNetStaticUpdate = g_Calls.find();
        if (g_ZNetStaticUpdate != nullptr)
            g_Calls.invoke(g_ZNetStaticUpdate);
        return;
    }
    if (g_ZNetStaticUpdate != nullptr)
        g_Calls.invoke(g_ZNetStaticUpdate);
    else
        g_ZNetStaticUpdate = g_Calls.find();
}

void SetTransportScriptUpdateCalls(const TransportScriptUpdateCalls& calls)
{
    g_Calls.find = calls.find != nullptr ? calls.find : &FindZNetStaticUpdate;
    g_Calls.invoke = calls.invoke != nullptr ? calls.invoke : &InvokeZNetStaticUpdate;
    // The next playing frame starts as the first: it registers the holder's pair (a second
    // registration of the same pair adds nothing) and looks the method up with the new calls.
    g_HolderMade = false;
    g_ZNetStaticUpdate = nullptr;
}
