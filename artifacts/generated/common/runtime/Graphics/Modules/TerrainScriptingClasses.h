#pragma once
// The terrain module assembly's classes the terrain bindings make objects and arrays of, and the
// managed methods of its classes: looked up on the first request and again after the managed
// domain's class tables were cleaned up (the table registers its fill and release with them).
// Main thread.
#include "Runtime/Mono/ScriptingTypes.h"

struct TerrainScriptingClasses
{
    ScriptingClassPtr detailPrototype;
    ScriptingClassPtr splatPrototype;
    ScriptingClassPtr terrain;
    ScriptingMethodPtr createTerrainGameObject;
    ScriptingMethodPtr getTerrainDataInternal;
    ScriptingMethodPtr getAlphamapResolutionInternal;
    ScriptingClassPtr treeInstance;
    ScriptingClassPtr treePrototype;
};

inline constexpr const char* kTerrainModuleAssembly = "QueltEngine.TerrainModule.dll";
inline constexpr const char* kTerrainModuleNamespace = "QueltEngine";

/// The table, filled (and its fill and release registered) when there is none.
const TerrainScriptingClasses& GetTerrainScriptingClasses();
/// Makes a fresh table current and looks its entries up.
void FillTerrainScriptingClasses();
/// Frees the table; the next request fills a new one.
void ClearTerrainScriptingClasses();
