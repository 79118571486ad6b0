#pragma once
// What native navigation code needs of the AI module's assembly: the pre-update method the
// manager calls every frame and the classes the bindings make objects of. Looked up once on first
// use and again after the managed domain is reloaded (the table registers its fill and release
// with the module tables' lists). Main thread.
#include "Runtime/Mono/ScriptingTypes.h"

struct AIScriptingClasses
{
    /// Null (reported by the lookup) when the assembly lacks it; the frame then skips the call.
    ScriptingMethodPtr internalCallOnNavMeshPreUpdate;
    ScriptingClassPtr navMeshBuildSource;
    ScriptingClassPtr navMeshTriangulation;
};

/// The assembly and namespace of the table's entries.
inline constexpr const char* kAIModuleAssembly = "QueltEngine.AIModule.dll";
inline constexpr const char* kAIModuleNamespace = "QueltEngine.AI";

/// The table, filled (and its fill and release registered) when there is none.
const AIScriptingClasses& GetAIScriptingClasses();
/// Makes a fresh table current and looks its entries up.
void FillAIScriptingClasses();
/// Frees the table; the next use fills a new one.
void ClearAIScriptingClasses();

/// Runs the managed "NavMesh.Internal_CallOnNavMeshPreUpdate" when the runtime is up and the
/// method was found. With `exception` the script's exception lands there instead of the log.
void CallOnNavMeshPreUpdate(ScriptingObjectPtr* exception = nullptr);
