#include "Runtime/XR/Tracking/VRTrackingEvents.h"

#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingClassLookup.h"

namespace
{
// The XR classes may be built into the VR module's assembly or into the core assembly.
constexpr const char* kVRTrackingAssemblies[] = {"QueltEngine.VRModule.dll", kCoreModuleAssemblyName};

ScriptingMethodPtr g_TrackingEventMethod = nullptr;
bool g_TrackingEventMethodStale = true;
VRTrackingEventSink g_TrackingEventSink = nullptr;
bool g_TrackingEventsEnabled = false;

// The method belongs to the loaded assemblies: it goes stale with the class tables, whenever they
// are cleared (a domain reload among them), whether or not a tracking object exists then.
void MarkTrackingEventMethodStale()
{
    g_TrackingEventMethodStale = true;
}

// Nothing is looked up until the next event asks.
void KeepTrackingEventMethodUnresolved()
{
}

ScriptingMethodPtr GetTrackingEventMethod()
{
    if (g_TrackingEventMethod != nullptr && !g_TrackingEventMethodStale)
        return g_TrackingEventMethod;
    g_TrackingEventMethod = nullptr;
    RegisterScriptingClassesCleanup(&KeepTrackingEventMethodUnresolved, &MarkTrackingEventMethodStale);
    for (const char* assembly : kVRTrackingAssemblies)
    {
        ScriptingClassPtr klass = FindScriptingClass(assembly, "QueltEngine.XR", "InputTracking");
        if (klass == nullptr)
            continue;
        g_TrackingEventMethod = FindScriptingMethod(klass, "InvokeTrackingEvent", 4);
        if (g_TrackingEventMethod != nullptr)
            break;
    }
    g_TrackingEventMethodStale = false;
    return g_TrackingEventMethod;
}
} // namespace

void InvokeTrackingEvent(int32_t eventType, int32_t nodeType, uint64_t uniqueID, bool tracked)
{
    if (g_TrackingEventSink != nullptr)
    {
        g_TrackingEventSink(eventType, nodeType, uniqueID, tracked);
        return;
    }
    if (!IsManagedRuntimeBound())
        return;
    ScriptingMethodPtr method = GetTrackingEventMethod();
    if (method == nullptr)
        return;
    ManagedMethodCall call;
    call.InitForMethod(method);
    call.AddEnum(eventType);
    call.AddEnum(nodeType);
    call.AddUInt64(uniqueID);
    call.AddBoolean(tracked);
    // A managed exception is logged by the call and goes no further.
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(&exception);
}

void SetVRTrackingEventSink(VRTrackingEventSink sink)
{
    g_TrackingEventSink = sink;
}

bool GetVRTrackingEventsEnabled()
{
    return g_TrackingEventsEnabled;
}

void SetVRTrackingEventsEnabled(bool enabled)
{
    g_TrackingEventsEnabled = enabled;
}
