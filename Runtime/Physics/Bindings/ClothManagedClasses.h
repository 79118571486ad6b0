#pragma once
// The cloth module's two managed record classes, looked up in "QueltEngine.ClothModule.dll" on
// first use and again after the managed domain is rebuilt (the table registers its fill and
// release with the module tables' lists). Main thread.
#include "Runtime/Mono/ScriptingTypes.h"

struct ClothManagedClasses
{
    ScriptingClassPtr clothSkinningCoefficient;
    ScriptingClassPtr clothSphereColliderPair;
};

/// The table, filled (and its fill and release registered) when there is none.
const ClothManagedClasses& GetClothManagedClasses();
/// Looks both classes up again into a new table.
void FillClothManagedClasses();
/// Frees the table; the next use fills a new one.
void ReleaseClothManagedClasses();
