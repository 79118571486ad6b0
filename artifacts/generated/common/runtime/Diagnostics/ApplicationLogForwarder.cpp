/*
 * Carries engine log entries to managed listeners through the callback registry's log list.
 * SetApplicationLogForwarderDefined puts ForwardLogToManagedCallback on that list or takes it off,
 * and while it is there the list calls it with each entry. The callback builds one managed call
 * from the entry and invokes it, with a thread-local flag set around the call so that nested
 * entries stop at its first test.
 */
#include "artifacts/generated/common/runtime/Diagnostics/ApplicationLogForwarder.h"

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingDomain.h"

namespace
{
// Set while this thread is inside the managed call: what the listeners log meanwhile is written to
// the log but not handed back to them.
thread_local bool t_ForwardingLogToManaged = false;
} // namespace

void SetApplicationLogForwarderDefined(bool defined)
{
    auto& list = GetCallbackRegistry().logMessage;
    if (!defined)
    {
        list.Unregister(&ForwardLogToManagedCallback);
        return;
    }
    if (!list.Contains(&ForwardLogToManagedCallback))
        list.Register(&ForwardLogToManagedCallback);
}

void ForwardLogToManagedCallback(const LogEntry& entry, LogType logType, bool onMainThread)
{
    if (t_ForwardingLogToManaged || GetMonoManager() == nullptr || GetCurrentScriptingDomain() == nullptr)
        return;
    ScriptingMethodPtr callLogCallback = GetCoreScriptingClasses().Method(kCoreRowCallLogCallback);
    if (callLogCallback == nullptr)
        return;
    t_ForwardingLogToManaged = true;
    ManagedMethodCall call;
    call.InitForMethod(callLogCallback);
    // Null text crosses as an empty string, so listeners need no null test.
    call.AddString(entry.message != nullptr ? entry.message : "");
    call.AddString(entry.stackTrace != nullptr ? entry.stackTrace : "");
    call.AddInt(logType);
    call.AddBoolean(onMainThread);
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(&exception);
    // Invoke hands its exception back through the local, so control reaches this line. A flag left
    // set would stop forwarding on this thread for good.
    t_ForwardingLogToManaged = false;
}
