/*
 * Keeps one process-wide function pointer, null until installed; setting it overwrites the
 * previous one without chaining.
 */
#include "Runtime/Rendering/Materials/ProceduralMaterialCloneHook.h"

namespace
{
ProceduralMaterialCloneFunction g_Clone = nullptr;
}

void SetProceduralMaterialCloneHook(ProceduralMaterialCloneFunction clone)
{
    g_Clone = clone;
}

ProceduralMaterialCloneFunction GetProceduralMaterialCloneHook()
{
    return g_Clone;
}
