#pragma once
// Single functions the frame asks of subsystems above the player or not built yet; each is null
// until its owner installs it, and null means the step is skipped (the answer is neutral).
//   DelayedCallsUpdateHook   the delayed-call manager: run the due calls of a phase mask
//   PreloadingUpdateHook     the preload manager: integrate finished loads
//   VSyncCountHook           quality settings: the current level's vertical-sync count
//                            (null: no quality settings, count 0)
//   UsesOnMouseEventsHook    build settings: "usesOnMouseEvents" (null: false)
//   WebStreamsUpdateHook     web requests: the pass over the web streams
//   SubstanceUpdateHook      procedural materials: the system's per-frame update (null: no system)
//   CoreScriptCallHook       scripting: calls a static method of the core module's class table by
//                            class and method name, with one int argument when `intArgument` is
//                            not null (null hook: the managed runtime is not running)
// Installed at start-up and shut-down on the main thread; read by the frame on the main thread.
#include <cstdint>

using DelayedCallsUpdateHook = void (*)(int32_t phaseMask);
using PreloadingUpdateHook = void (*)();
using VSyncCountHook = int32_t (*)();
using UsesOnMouseEventsHook = bool (*)();
using WebStreamsUpdateHook = void (*)();
using SubstanceUpdateHook = void (*)();
using CoreScriptCallHook = void (*)(const char* className, const char* methodName, const int32_t* intArgument);

void SetDelayedCallsUpdateHook(DelayedCallsUpdateHook hook);
DelayedCallsUpdateHook GetDelayedCallsUpdateHook();
void SetPreloadingUpdateHook(PreloadingUpdateHook hook);
PreloadingUpdateHook GetPreloadingUpdateHook();
void SetVSyncCountHook(VSyncCountHook hook);
VSyncCountHook GetVSyncCountHook();
void SetUsesOnMouseEventsHook(UsesOnMouseEventsHook hook);
UsesOnMouseEventsHook GetUsesOnMouseEventsHook();
void SetWebStreamsUpdateHook(WebStreamsUpdateHook hook);
WebStreamsUpdateHook GetWebStreamsUpdateHook();
void SetSubstanceUpdateHook(SubstanceUpdateHook hook);
SubstanceUpdateHook GetSubstanceUpdateHook();
void SetCoreScriptCallHook(CoreScriptCallHook hook);
CoreScriptCallHook GetCoreScriptCallHook();

/// The delayed-call phase masks the frame runs.
constexpr int32_t kDelayedCallsFixed = 1;
constexpr int32_t kDelayedCallsUpdate = 2;
constexpr int32_t kDelayedCallsStartOfFrame = 4;
constexpr int32_t kDelayedCallsEndOfFrame = 32;
