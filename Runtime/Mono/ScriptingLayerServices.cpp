#include "Runtime/Mono/ScriptingLayerServices.h"

#include "Runtime/Core/Application/ScriptingDelegateServices.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/ScriptingStringServices.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingGCHandle.h"
#include "Runtime/Mono/ScriptingDomain.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Player/Loading/LoadingScriptingServices.h"

namespace
{
ScriptingGCHandle AcquireStrongDelegateHandle(ScriptingObjectPtr object)
{
    return object != nullptr ? static_cast<ScriptingGCHandle>(GetManagedRuntimeApi().mono_gchandle_new(object, 1)) : kEmptyScriptingGCHandle;
}

// The exception, when the delegate threw; the call itself logs nothing (its caller decides).
ScriptingObjectPtr InvokeDelegateTextFlagText(ScriptingObjectPtr delegate, const core::string& first, bool flag, const core::string& second)
{
    ManagedMethodCall call;
    call.InitForObjectMethodName(delegate, "Invoke");
    if (call.GetMethod() == nullptr)
        return nullptr;
    call.SetLogExceptions(false);
    call.AddManagedString(EngineStringToScriptingString(first));
    call.AddBoolean(flag);
    call.AddManagedString(EngineStringToScriptingString(second));
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(&exception);
    return exception;
}

void LogDelegateException(ScriptingObjectPtr exception)
{
    LogManagedException(exception, 0, nullptr, true);
}

// The loading layer only carries the domain and the thread through; they are the runtime's own.
ScriptingDomain* GetLoadingThreadDomain()
{
    return reinterpret_cast<ScriptingDomain*>(GetCurrentScriptingDomain());
}

ScriptingThread* AttachLoadingThread(ScriptingDomain* domain)
{
    return domain != nullptr ? reinterpret_cast<ScriptingThread*>(AttachScriptingThread(reinterpret_cast<MonoDomain*>(domain)))
                             : nullptr;
}

void DetachLoadingThread(ScriptingThread* thread)
{
    DetachScriptingThread(reinterpret_cast<MonoThread*>(thread));
}

const LoadingScriptingServices kLoadingServices = {nullptr, &GetLoadingThreadDomain, &AttachLoadingThread, &DetachLoadingThread};

const ScriptingStringServices kStringServices = {&ScriptingStringFromUTF8, &GetScriptingStringChars, &GetScriptingStringLength};

const ScriptingDelegateServices kDelegateServices = {&AcquireStrongDelegateHandle, &GetScriptingGCHandleTarget, &FreeScriptingGCHandleValue,
    &InvokeDelegateTextFlagText, &LogDelegateException};
} // namespace

void InstallScriptingLayerServices()
{
    SetScriptingStringServices(&kStringServices);
    SetScriptingDelegateServices(&kDelegateServices);
    InstallObjectScriptingServices();
    SetLoadingScriptingServices(&kLoadingServices);
}

void WithdrawScriptingLayerServices()
{
    SetLoadingScriptingServices(nullptr);
    WithdrawObjectScriptingServices();
    SetScriptingDelegateServices(nullptr);
    SetScriptingStringServices(nullptr);
}
