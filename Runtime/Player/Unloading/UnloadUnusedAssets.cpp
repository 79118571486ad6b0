#include "Runtime/Player/Unloading/UnloadUnusedAssets.h"

// Skeleton so that the other areas link until the unload is built.
void UnloadUnusedAssets(bool)
{
}

void MarkObjectUsed(int32_t, UnloadMarker&)
{
}

void BuildNoReferenceScanClassSet()
{
}

void CalculateAllObjectReferences()
{
}
