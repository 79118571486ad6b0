#pragma once
// The physics module's managed classes, looked up once in "QueltEngine.PhysicsModule.dll" on first
// use and again after the managed domain is reloaded (the table registers its fill and release with
// the module tables' lists). Main thread.
#include "Runtime/Mono/ScriptingTypes.h"

struct PhysicsScriptingClasses
{
    ScriptingClassPtr boxCollider;
    ScriptingClassPtr capsuleCollider;
    ScriptingClassPtr collider;
    ScriptingClassPtr collision;
    /// Null without a message when the assembly lacks it.
    ScriptingClassPtr contactPoint;
    ScriptingClassPtr controllerColliderHit;
    ScriptingClassPtr meshCollider;
    ScriptingMethodPtr raycast;
    ScriptingMethodPtr raycastAll;
    /// Null without a message when the assembly lacks it.
    ScriptingClassPtr raycastHit;
    ScriptingClassPtr sphereCollider;
};

/// The assembly the table's entries come from.
inline constexpr const char* kPhysicsModuleAssembly = "QueltEngine.PhysicsModule.dll";

/// The table, filled (and its fill and release registered) when there is none.
const PhysicsScriptingClasses& GetPhysicsScriptingClasses();
/// Looks every entry up again into the table (made, zeroed, when there is none).
void FillPhysicsScriptingClasses();
/// Frees the table; the next use fills a new one.
void ReleasePhysicsScriptingClasses();
/// True while a table exists.
bool HasPhysicsScriptingClasses();
