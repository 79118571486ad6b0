/*
 * Calls the static managed methods of playable assets from native code. An instance ID is first
 * resolved to a script host whose class is checked, then the method is invoked with the asset and
 * a pointer to a local result. The managed side answers by writing through that pointer, so the
 * value the local starts with is what a throwing asset leaves behind.
 */
#include "Runtime/Playables/Assets/PlayableAssetCalls.h"

#include <limits>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Playables/Graph/Playable.h"

namespace
{
// The script host of a playable asset, or null.
MonoBehaviour* ResolvePlayableAsset(int32_t instanceID)
{
    // The class table is tested here because the code below, and the callers once they have a
    // host, read it without asking again.
    if (instanceID == 0 || !HasCoreScriptingClasses())
        return nullptr;
    MonoBehaviour* host = AsMonoBehaviour(DereferencePPtr(instanceID));
    if (host == nullptr)
        return nullptr;
    const ScriptingClassPtr klass = host->GetClass();
    const ScriptingClassPtr assetClass = GetCoreScriptingClasses().Class(kCoreRowPlayableAsset);
    if (klass == nullptr || assetClass == nullptr)
        return nullptr;
    return klass == assetClass || IsScriptingSubclassOf(klass, assetClass) ? host : nullptr;
}

void ReportAssetError(const char* message)
{
    ReportLogEntry(message, 0, "", 0, kLogModeError);
}
} // namespace

bool IsPlayableAsset(int32_t instanceID)
{
    return ResolvePlayableAsset(instanceID) != nullptr;
}

bool GetPlayableAssetDuration(int32_t instanceID, double& duration)
{
    MonoBehaviour* asset = ResolvePlayableAsset(instanceID);
    if (asset == nullptr)
        return false;
    const ScriptingMethodPtr method = GetCoreScriptingClasses().Method(kCoreRowPlayableAssetDuration);
    if (method == nullptr)
    {
        ReportAssetError("Could not find GetPlayableAssetDuration method");
        return false;
    }
    // Stays infinite when the managed code throws before writing, and the function still returns
    // true.
    double result = std::numeric_limits<double>::infinity();
    ManagedMethodCall call;
    call.InitForMethod(method);
    call.AddObject(asset->GetInstance());
    call.AddIntPtr(reinterpret_cast<intptr_t>(&result));
    call.SetContextInstanceID(instanceID);
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(&exception);
    duration = result;
    return true;
}

PlayableHandle CreatePlayableFromAsset(int32_t instanceID, PlayableGraphHandle graph, Object* owner)
{
    // Tested before the asset is resolved, so a dead graph does not cause an asset to be loaded.
    if (!graph.IsValid())
        return kNullPlayableHandle;
    MonoBehaviour* asset = ResolvePlayableAsset(instanceID);
    if (asset == nullptr)
        return kNullPlayableHandle;
    const ScriptingMethodPtr method = GetCoreScriptingClasses().Method(kCoreRowPlayableAssetCreatePlayable);
    if (method == nullptr)
    {
        ReportAssetError("Could not find Create Playable method");
        return kNullPlayableHandle;
    }
    const ScriptingObjectPtr instance = asset->GetInstance();
    if (instance == nullptr)
        return kNullPlayableHandle;
    // Starts as a null handle, so an exception ends in the same refusal as an invalid playable.
    PlayableHandle result{nullptr, 0};
    ManagedMethodCall call;
    call.InitForMethod(method);
    // The arguments go in the method's order: asset, graph, owner, result pointer. The graph and
    // the result are passed by address and must outlive Invoke.
    call.AddObject(instance);
    call.AddStruct(&graph);
    call.AddObject(owner != nullptr ? GetOrCreateManagedWrapper(owner) : nullptr);
    call.AddIntPtr(reinterpret_cast<intptr_t>(&result));
    call.SetContextInstanceID(instanceID);
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(&exception);
    // A playable of another graph would join this graph's walks to that one's (and race with it
    // in job mode): only one of the graph asked for is taken.
    Playable* playable = ResolvePlayableHandle(result);
    // An unset or stale handle resolves to null, which ends the test before the graphs are
    // compared.
    if (playable == nullptr || playable->GetGraph() != ResolvePlayableGraphHandle(graph))
        return kNullPlayableHandle;
    return result;
}
