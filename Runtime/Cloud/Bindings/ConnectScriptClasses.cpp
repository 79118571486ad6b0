#include "Runtime/Cloud/Bindings/ConnectScriptClasses.h"

#include <cstring>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ManagedRuntimeStartup.h"
#include "Runtime/Mono/ScriptingClassLookup.h"

namespace
{
constexpr const char* kAnalyticsNamespace = "QueltEngine.Analytics";

ConnectScriptClasses* s_ConnectScriptClasses = nullptr;
} // namespace

void ConnectScriptClasses::Fill()
{
    ConnectScriptClasses* table = s_ConnectScriptClasses;
    if (table == nullptr)
        table = static_cast<ConnectScriptClasses*>(AllocateMemory(sizeof(ConnectScriptClasses), 16, kMemScriptManager));
    std::memset(table, 0, sizeof(*table));
    s_ConnectScriptClasses = table;
    // The session info family stays in the core assembly with its four getters, which every
    // engine assembly list carries; the connect assembly is optional.
    table->sessionInfo = FindScriptingClassOrError(kCoreModuleAssemblyName, kAnalyticsNamespace, "AnalyticsSessionInfo");
    table->sessionStateChanged = FindScriptingMethodOrError(kCoreModuleAssemblyName, kAnalyticsNamespace, "AnalyticsSessionInfo",
        "CallSessionStateChanged");
    table->sessionState = FindScriptingClassOrError(kCoreModuleAssemblyName, kAnalyticsNamespace, "AnalyticsSessionState");
    table->remoteSettingsUpdated = FindScriptingClassMethod(kConnectModuleAssemblyName, "QueltEngine", "RemoteSettings", "CallOnUpdate");
}

void ConnectScriptClasses::Cleanup()
{
    FreeMemory(s_ConnectScriptClasses, kMemScriptManager);
    s_ConnectScriptClasses = nullptr;
}

bool HasConnectScriptClasses()
{
    return s_ConnectScriptClasses != nullptr;
}

const ConnectScriptClasses& GetConnectScriptClasses()
{
    if (s_ConnectScriptClasses == nullptr)
    {
        ConnectScriptClasses::Fill();
        RegisterScriptingClassesCleanup(&ConnectScriptClasses::Fill, &ConnectScriptClasses::Cleanup);
    }
    return *s_ConnectScriptClasses;
}

void InvokeSessionStateChanged(int32_t state, int64_t sessionId, int64_t elapsedMs, bool newSession, ScriptingObjectPtr* exception)
{
    // The session also changes state in programs without scripts (and at quit after the runtime
    // went down), where there is nobody to tell.
    if (!IsManagedRuntimeInitialized())
        return;
    const ScriptingMethodPtr method = GetConnectScriptClasses().sessionStateChanged;
    if (method == nullptr)
        return;
    ManagedMethodCall call;
    call.InitForMethod(method);
    call.AddEnum(state);
    call.AddInt64(sessionId);
    call.AddInt64(elapsedMs);
    call.AddBoolean(newSession);
    ScriptingObjectPtr ownSlot = nullptr;
    call.SetLogExceptions(exception == nullptr);
    call.InvokeAsPointer(exception != nullptr ? exception : &ownSlot);
}
