/*
 * Fills the hooks and service tables that lower layers call, so that they can use managed strings,
 * delegates and events without depending on the runtime directly. The tables are constants with
 * static storage, so the pointers handed out stay valid for as long as they are installed. Strings
 * are installed first and withdrawn last, which keeps them available while the other services come
 * and go.
 */
#include "Runtime/Mono/ScriptingLayerServices.h"

#include "Runtime/Core/Application/ScriptingDelegateServices.h"
#include "Runtime/Core/Jobs/AtomicSafetyHandle.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/ScriptingStringServices.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ManagedStreamCallServices.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptComponentServicesInstaller.h"
#include "Runtime/Mono/ScriptingGCHandle.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Player/Loading/LoadingScriptingServices.h"
#include "Runtime/Player/Loop/FrameHooks.h"
#include "Runtime/Player/Time/DelayedCallTimeSource.h"

namespace
{
// Makes a bare pinned handle with no record around it. The delegate table pairs it with
// GetScriptingGCHandleTarget for reading and FreeScriptingGCHandleValue for release, both of which
// accept the empty value returned here for null.
ScriptingGCHandle AcquireStrongDelegateHandle(ScriptingObjectPtr object)
{
    return object != nullptr ? static_cast<ScriptingGCHandle>(GetManagedRuntimeApi().mono_gchandle_new(object, 1)) : kEmptyScriptingGCHandle;
}

// The exception, when the delegate threw; the call itself logs nothing (its caller decides).
ScriptingObjectPtr InvokeDelegateTextFlagText(ScriptingObjectPtr delegate, const core::string& first, bool flag, const core::string& second)
{
    ManagedMethodCall call;
    call.InitForObjectMethodName(delegate, "Invoke");
    // Null therefore has two meanings for the caller: the delegate ran without throwing, or the
    // object has no Invoke method and nothing ran.
    if (call.GetMethod() == nullptr)
        return nullptr;
    call.SetLogExceptions(false);
    // Arguments are passed in the order they are added, so this order has to match the delegate's
    // parameters: string, bool, string.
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

// The completion event runs the handlers a script added; one that throws is logged by the call.
void InvokeCompletionEvent(ScriptingObjectPtr wrapper)
{
    // The method comes from the table of core classes; when it was not found there, completion
    // passes without any script being called.
    ScriptingMethodPtr method = GetCoreScriptingClasses().Method(kCoreRowInvokeCompletionEvent);
    if (method == nullptr)
        return;
    ManagedMethodCall call;
    call.InitForTarget(wrapper, method);
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(&exception);
}

const ScriptingStringServices kStringServices = {&ScriptingStringFromUTF8, &GetScriptingStringChars, &GetScriptingStringLength};

// The entries are positional and must follow the member order of ScriptingDelegateServices.
const ScriptingDelegateServices kDelegateServices = {&AcquireStrongDelegateHandle, &GetScriptingGCHandleTarget, &FreeScriptingGCHandleValue,
    &InvokeDelegateTextFlagText, &LogDelegateException};

const LoadingScriptingServices kLoadingServices = {&InvokeCompletionEvent, nullptr, nullptr, nullptr};
} // namespace

void InstallScriptingLayerServices()
{
    SetScriptingStringServices(&kStringServices);
    SetScriptingDelegateServices(&kDelegateServices);
    InstallObjectScriptingServices();
    InstallScriptComponentServices();
    SetDelayedCallsUpdateHook(&RunDelayedCallPassReleasingCoroutines);
    SetLoadingScriptingServices(&kLoadingServices);
    InstallManagedStreamCallServices();
    // A failed safety-handle check raises into the script that made it.
    SetRaiseInvalidOperationExceptionHook(&RaiseInvalidOperationException);
}

void WithdrawScriptingLayerServices()
{
    SetRaiseInvalidOperationExceptionHook(nullptr);
    WithdrawManagedStreamCallServices();
    SetLoadingScriptingServices(nullptr);
    WithdrawScriptComponentServices();
    // The plain pass is put back instead of null, so delayed calls keep a pass to run, now without
    // the release of coroutine records.
    SetDelayedCallsUpdateHook(&RunDelayedCallPass);
    WithdrawObjectScriptingServices();
    SetScriptingDelegateServices(nullptr);
    SetScriptingStringServices(nullptr);
}
