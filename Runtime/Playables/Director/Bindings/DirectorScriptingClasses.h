#pragma once
// The director module's managed classes: its one class, looked up on first request and again
// after the managed domain is reloaded (the table registers its fill and release with the module
// tables' lists). Main thread.
#include "Runtime/Mono/ScriptingTypes.h"

struct DirectorScriptingClasses
{
    /// Null (reported by the lookup) when the assembly lacks it.
    ScriptingClassPtr playableDirector;
};

/// The namespace of the table's entry, in the director module's assembly (kDirectorModuleAssemblyName).
inline constexpr const char* kDirectorModuleNamespace = "QueltEngine.Playables";

/// The table, filled (and its fill and release registered) when there is none.
const DirectorScriptingClasses& GetDirectorScriptingClasses();
/// Makes a fresh table current and looks its entry up.
void FillDirectorScriptingClasses();
/// Frees the table; the next use fills a new one.
void ClearDirectorScriptingClasses();
