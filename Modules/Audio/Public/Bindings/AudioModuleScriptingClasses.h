#pragma once
// The audio module's managed methods, looked up on first use and again after the managed domain
// is reloaded (the table registers its fill and release with the module tables' lists), and the
// invokers that call them. The audio classes and clip callbacks join the table with their parts
// of the module. Main thread, or a thread attached to the runtime.
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingTypes.h"

struct AudioModuleScriptingClasses
{
    /// Null (reported by the lookup) when the assembly lacks them.
    ScriptingMethodPtr invokeOnAudioConfigurationChanged;
    ScriptingMethodPtr invokeOnAudioManagerUpdate;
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
