#pragma once
// The video module's managed event methods: the eight static invokers of
// QueltEngine.Video.VideoPlayer, looked up on first use and again after the managed domain is
// reloaded (the table registers its fill and release with the module tables' lists), and the
// native invokers a player's delivered events go through. Main thread, or a thread attached to the
// managed runtime.
#include <cstdint>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ScriptingTypes.h"

class VideoPlayer;

struct VideoModuleScriptingClasses
{
    // Null (reported by the lookup) when the class lacks the method; all null, silently, in a
    // game whose engine assemblies leave the video module's out.
    ScriptingMethodPtr invokeClockResyncOccurred;
    ScriptingMethodPtr invokeErrorReceived;
    ScriptingMethodPtr invokeFrameDropped;
    ScriptingMethodPtr invokeFrameReady;
    ScriptingMethodPtr invokeLoopPointReached;
    ScriptingMethodPtr invokePrepareCompleted;
    ScriptingMethodPtr invokeSeekCompleted;
    ScriptingMethodPtr invokeStarted;
};

/// The namespace and class of the invokers, in the video module's assembly (kVideoModuleAssemblyName).
inline constexpr const char* kVideoModuleNamespace = "QueltEngine.Video";
inline constexpr const char* kVideoPlayerManagedClass = "VideoPlayer";

/// The table, filled (and its fill and release registered) when there is none.
const VideoModuleScriptingClasses& GetVideoModuleScriptingClasses();
/// Makes a fresh table current and looks its entries up.
void FillVideoModuleScriptingClasses();
/// Frees the table; the next use fills a new one.
void ClearVideoModuleScriptingClasses();

// Each calls its method with the player's wrapper first. With an exception slot the call logs no
// exception and answers the thrown one there (null when none); without one, an exception is logged.
// Nothing is called while the runtime is not bound or the method is missing.
void InvokeClockResyncOccurred(VideoPlayer& player, double seconds, ScriptingObjectPtr* exception);
void InvokeErrorReceived(VideoPlayer& player, const core::string& message, ScriptingObjectPtr* exception);
void InvokeFrameDropped(VideoPlayer& player, ScriptingObjectPtr* exception);
void InvokeFrameReady(VideoPlayer& player, int64_t frameIndex, ScriptingObjectPtr* exception);
void InvokeLoopPointReached(VideoPlayer& player, ScriptingObjectPtr* exception);
void InvokePrepareCompleted(VideoPlayer& player, ScriptingObjectPtr* exception);
void InvokeSeekCompleted(VideoPlayer& player, ScriptingObjectPtr* exception);
void InvokeStarted(VideoPlayer& player, ScriptingObjectPtr* exception);

/// Routes every event a player delivers to its invoker (the player's event seam). Main thread.
void InstallVideoScriptEvents();
