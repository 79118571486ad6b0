/*
 * Carries a video player's events from native code into managed script methods. An event arrives
 * at the VideoScriptEvents object, which picks a native invoker by kind; the invoker has
 * BeginInvoke find the method and add the player's wrapper, appends its own argument if it has
 * one, and lets FinishInvoke run the call. The methods sit in one shared heap table, filled on
 * first use and replaced when the managed domain is reloaded. No lock guards that table. Events
 * flow only once the event object has been installed.
 */
#include "Runtime/Video/Scripting/VideoModuleScriptingClasses.h"

#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedAssemblyList.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Video/Player/VideoPlayer.h"

namespace
{
// Owns the table; null means that the next use must fill it. Nothing may keep a method pointer or
// table reference across a clear, as the block is freed there.
VideoModuleScriptingClasses* s_VideoModuleScriptingClasses = nullptr;

ScriptingMethodPtr FindInvoker(const char* methodName)
{
    return FindScriptingMethodOrError(kVideoModuleAssemblyName, kVideoModuleNamespace, kVideoPlayerManagedClass, methodName);
}

// Prepares the call of the table entry with the player's wrapper as its first argument; false when
// there is nothing to call.
bool BeginInvoke(ScriptingMethodPtr VideoModuleScriptingClasses::*entry, VideoPlayer& player, ManagedMethodCall& call,
    ScriptingObjectPtr* exception)
{
    // Cleared ahead of the early returns, so a caller reads null and not a stale value when
    // nothing is called.
    if (exception != nullptr)
        *exception = nullptr;
    // Tested before the table is touched, so an event that comes while the runtime is unbound does
    // not trigger a fill.
    if (!IsManagedRuntimeBound())
        return false;
    // The member pointer selects the entry, and the table is read anew for each call, which picks
    // up the methods of a reloaded domain.
    ScriptingMethodPtr method = GetVideoModuleScriptingClasses().*entry;
    if (method == nullptr)
        return false;
    // The managed methods are static, so the player's wrapper is an ordinary first argument.
    // Invokers append theirs afterwards, and that order has to match the managed signature.
    call.InitForMethod(method);
    call.AddEngineObject(GetOrCreateManagedWrapper(&player));
    return true;
}

void FinishInvoke(ManagedMethodCall& call, ScriptingObjectPtr* exception)
{
    // A local slot gives Invoke a place for the exception even when the caller passed none.
    ScriptingObjectPtr thrown = nullptr;
    // An exception is either logged or handed to the caller, not both. This has to be set before
    // the call runs.
    call.SetLogExceptions(exception == nullptr);
    call.Invoke(&thrown);
    if (exception != nullptr)
        *exception = thrown;
}

void InvokeWithoutArgument(ScriptingMethodPtr VideoModuleScriptingClasses::*entry, VideoPlayer& player, ScriptingObjectPtr* exception)
{
    ManagedMethodCall call;
    if (BeginInvoke(entry, player, call, exception))
        FinishInvoke(call, exception);
}

class VideoScriptEvents final : public VideoPlayerEventServices
{
public:
    void DeliverEvent(VideoPlayer& player, const VideoPlayerEvent& event) override
    {
        // The null exception slots mean that a script's exception is logged and the player is not
        // told. Only three kinds carry a payload: the frame, the time and the message; a kind
        // without a case is ignored.
        switch (event.kind)
        {
            case VideoPlayerEvent::kPrepareCompleted: InvokePrepareCompleted(player, nullptr); break;
            case VideoPlayerEvent::kStarted: InvokeStarted(player, nullptr); break;
            case VideoPlayerEvent::kLoopPointReached: InvokeLoopPointReached(player, nullptr); break;
            case VideoPlayerEvent::kFrameReady: InvokeFrameReady(player, event.frame, nullptr); break;
            case VideoPlayerEvent::kSeekCompleted: InvokeSeekCompleted(player, nullptr); break;
            case VideoPlayerEvent::kClockResyncOccurred: InvokeClockResyncOccurred(player, event.time, nullptr); break;
            case VideoPlayerEvent::kErrorReceived: InvokeErrorReceived(player, event.message, nullptr); break;
        }
    }
};
// Has static storage and no state of its own, so the pointer given to the player's event seam
// stays valid while the program runs.
VideoScriptEvents s_VideoScriptEvents;
} // namespace

void FillVideoModuleScriptingClasses()
{
    // Frees an earlier table first, so filling again after a reload does not leak it.
    ClearVideoModuleScriptingClasses();
    void* block = AllocateMemory(sizeof(VideoModuleScriptingClasses), alignof(VideoModuleScriptingClasses), kMemScriptManager);
    // The braces set the entries to null, which the early return below and a failed lookup both
    // depend on.
    VideoModuleScriptingClasses* table = new (block) VideoModuleScriptingClasses{};
    // Made current before the lookups, because the early return must still leave a table for
    // GetVideoModuleScriptingClasses to dereference.
    s_VideoModuleScriptingClasses = table;
    // A game built without the video module's assembly has no player scripts to tell.
    if (FindManagedAssemblyImage(kVideoModuleAssemblyName) == nullptr)
        return;
    // The strings must match the managed method names exactly. A miss leaves one null entry, and
    // BeginInvoke then skips that event alone.
    table->invokeClockResyncOccurred = FindInvoker("InvokeClockResyncOccurredCallback_Internal");
    table->invokeErrorReceived = FindInvoker("InvokeErrorReceivedCallback_Internal");
    table->invokeFrameDropped = FindInvoker("InvokeFrameDroppedCallback_Internal");
    table->invokeFrameReady = FindInvoker("InvokeFrameReadyCallback_Internal");
    table->invokeLoopPointReached = FindInvoker("InvokeLoopPointReachedCallback_Internal");
    table->invokePrepareCompleted = FindInvoker("InvokePrepareCompletedCallback_Internal");
    table->invokeSeekCompleted = FindInvoker("InvokeSeekCompletedCallback_Internal");
    table->invokeStarted = FindInvoker("InvokeStartedCallback_Internal");
}

void ClearVideoModuleScriptingClasses()
{
    // The label must be the one the block was allocated with. No destructor is run, as the table
    // holds only plain pointers.
    FreeMemory(s_VideoModuleScriptingClasses, kMemScriptManager);
    s_VideoModuleScriptingClasses = nullptr;
}

const VideoModuleScriptingClasses& GetVideoModuleScriptingClasses()
{
    // The reference answered is good until the next fill or clear, so callers should use it at
    // once.
    if (s_VideoModuleScriptingClasses == nullptr)
    {
        FillVideoModuleScriptingClasses();
        RegisterScriptingClassesCleanup(&FillVideoModuleScriptingClasses, &ClearVideoModuleScriptingClasses);
    }
    return *s_VideoModuleScriptingClasses;
}

void InvokeClockResyncOccurred(VideoPlayer& player, double seconds, ScriptingObjectPtr* exception)
{
    ManagedMethodCall call;
    if (!BeginInvoke(&VideoModuleScriptingClasses::invokeClockResyncOccurred, player, call, exception))
        return;
    call.AddDouble(seconds);
    FinishInvoke(call, exception);
}

void InvokeErrorReceived(VideoPlayer& player, const core::string& message, ScriptingObjectPtr* exception)
{
    ManagedMethodCall call;
    if (!BeginInvoke(&VideoModuleScriptingClasses::invokeErrorReceived, player, call, exception))
        return;
    // The message belongs to the caller for the whole of this function, so the pointer is still
    // valid when FinishInvoke makes the call.
    call.AddString(message.c_str());
    FinishInvoke(call, exception);
}

void InvokeFrameDropped(VideoPlayer& player, ScriptingObjectPtr* exception)
{
    InvokeWithoutArgument(&VideoModuleScriptingClasses::invokeFrameDropped, player, exception);
}

void InvokeFrameReady(VideoPlayer& player, int64_t frameIndex, ScriptingObjectPtr* exception)
{
    ManagedMethodCall call;
    if (!BeginInvoke(&VideoModuleScriptingClasses::invokeFrameReady, player, call, exception))
        return;
    call.AddInt64(frameIndex);
    FinishInvoke(call, exception);
}

void InvokeLoopPointReached(VideoPlayer& player, ScriptingObjectPtr* exception)
{
    InvokeWithoutArgument(&VideoModuleScriptingClasses::invokeLoopPointReached, player, exception);
}

void InvokePrepareCompleted(VideoPlayer& player, ScriptingObjectPtr* exception)
{
    InvokeWithoutArgument(&VideoModuleScriptingClasses::invokePrepareCompleted, player, exception);
}

void InvokeSeekCompleted(VideoPlayer& player, ScriptingObjectPtr* exception)
{
    InvokeWithoutArgument(&VideoModuleScriptingClasses::invokeSeekCompleted, player, exception);
}

void InvokeStarted(VideoPlayer& player, ScriptingObjectPtr* exception)
{
    InvokeWithoutArgument(&VideoModuleScriptingClasses::invokeStarted, player, exception);
}

// Calling this twice is harmless: the second call finds services installed and changes nothing.
void InstallVideoScriptEvents()
{
    // A test's recorder, installed before the runtime came up, keeps the events.
    if (GetVideoPlayerEventServices() == nullptr)
        SetVideoPlayerEventServices(&s_VideoScriptEvents);
}
