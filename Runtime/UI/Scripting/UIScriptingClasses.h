#pragma once
// The managed classes and the method the UI module looks up: the element classes of the vertex
// stream lists and Canvas's static "SendWillRenderCanvases". Built on first use from the loaded
// assemblies, rebuilt after a domain reload and freed at the scripting clean-up. Main thread.
#include "Runtime/Mono/ScriptingTypes.h"

struct UIScriptingClasses
{
    ScriptingClassPtr vector2;
    ScriptingClassPtr vector3;
    ScriptingClassPtr vector4;
    ScriptingClassPtr color32;
    ScriptingClassPtr int32;
    ScriptingClassPtr uiVertex;
    /// "SendWillRenderCanvases" of "QueltEngine"."Canvas" in "QueltEngine.UIModule.dll", looked up
    /// at the first call; null when the assembly lacks it (the look-up reports that).
    ScriptingMethodPtr sendWillRenderCanvases;
    bool methodLookedUp;
};

const UIScriptingClasses& GetUIScriptingClasses();
/// Frees the table (the scripting clean-up does; tests that change runtimes do too).
void ClearUIScriptingClasses();
/// Calls the scripts' will-render callbacks; a thrown exception is stored in `exception` when
/// given, else logged. Nothing without a bound runtime or without the method.
void InvokeSendWillRenderCanvases(ScriptingObjectPtr* exception);
