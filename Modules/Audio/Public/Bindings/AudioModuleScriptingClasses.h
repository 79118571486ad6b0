#pragma once
// The audio module's managed classes and methods, looked up on first use and again after the
// managed domain is reloaded (the table registers its fill and release with the module tables'
// lists), and the invokers that call them. Main thread, or a thread attached to the runtime (the
// clip invokers serve the kit's read callbacks).
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingTypes.h"

struct AudioModuleScriptingClasses
{
    // Null (reported by the lookup) when the assembly lacks them.
    ScriptingClassPtr audioClipPlayable;
    ScriptingClassPtr audioMixerPlayable;
    ScriptingClassPtr audioPlayableOutput;
    ScriptingMethodPtr invokePCMReaderCallback;
    ScriptingMethodPtr invokePCMSetPositionCallback;
    ScriptingMethodPtr invokeOnAudioConfigurationChanged;
    ScriptingMethodPtr invokeOnAudioManagerUpdate;
    ScriptingMethodPtr invokeOnAudioSourcePlay;
    /// Looked up silently: an assembly without webcams leaves it null.
    ScriptingClassPtr webCamDevice;
};

/// The table, filled (and its fill and release registered) when there is none.
const AudioModuleScriptingClasses& GetAudioModuleScriptingClasses();
/// Makes a fresh table current and looks its entries up.
void FillAudioModuleScriptingClasses();
/// Frees the table; the next use fills a new one.
void ClearAudioModuleScriptingClasses();

/// Each invoker does nothing without a bound runtime or without its method. A managed exception
/// lands in `exception` when given, else the call logs it.
void InvokeAudioConfigurationChanged(bool deviceWasChanged, ScriptingObjectPtr* exception = nullptr);
void InvokeAudioManagerUpdate(ScriptingObjectPtr* exception = nullptr);
/// Asks a script-made clip's reader (the clip's managed object) to fill `data`, a managed float array.
void InvokePCMReader(ScriptingObjectPtr clip, ScriptingObjectPtr data, ScriptingObjectPtr* exception = nullptr);
/// Tells a script-made clip's position callback that playback moved to `position` sample frames.
void InvokePCMSetPosition(ScriptingObjectPtr clip, int32_t position, ScriptingObjectPtr* exception = nullptr);
/// Tells scripts that the source (its managed wrapper) started playing.
void InvokeAudioSourcePlay(ScriptingObjectPtr source, ScriptingObjectPtr* exception = nullptr);
