#pragma once
// The 2D physics module's managed classes, looked up in "QueltEngine.Physics2DModule.dll" on first
// use and again after the managed domain is reloaded (the table registers its fill and release with
// the scripting layer's class-table lists). The collision objects of the contact messages, their
// contact arrays and the hit arrays of the query bindings take their classes from here. Main
// thread.
#include "Runtime/Mono/ScriptingTypes.h"

struct Physics2DScriptingClasses
{
    ScriptingClassPtr collision2D;
    /// Null without a message when the assembly lacks it.
    ScriptingClassPtr contactPoint2D;
    ScriptingMethodPtr raycast;
    ScriptingMethodPtr getRayIntersectionAll;
    /// Null without a message when the assembly lacks it.
    ScriptingClassPtr raycastHit2D;
};

/// The assembly the table's entries come from.
inline constexpr const char* kPhysics2DModuleAssembly = "QueltEngine.Physics2DModule.dll";

/// The table, built (and its fill and release registered) when there is none.
const Physics2DScriptingClasses& GetPhysics2DScriptingClasses();
/// Looks every entry up again, in the table's order, into the table (made, zeroed, when there is
/// none).
void FillPhysics2DScriptingClasses();
/// Frees the table; the next use builds a new one.
void ReleasePhysics2DScriptingClasses();
/// True while a table exists.
bool HasPhysics2DScriptingClasses();
