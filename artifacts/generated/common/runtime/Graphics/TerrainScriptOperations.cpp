// The installed terrain operations of the Terrain script calls.
#include "artifacts/generated/common/runtime/Graphics/TerrainScriptOperations.h"

namespace
{
TerrainScriptOperations* s_TerrainScriptOperations = nullptr;
}

TerrainScriptOperations::~TerrainScriptOperations() = default;

TerrainScriptOperations* GetTerrainScriptOperations()
{
    return s_TerrainScriptOperations;
}

void SetTerrainScriptOperations(TerrainScriptOperations* operations)
{
    s_TerrainScriptOperations = operations;
}
