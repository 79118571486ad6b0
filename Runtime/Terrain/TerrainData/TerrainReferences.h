#pragma once
// The stored references of the terrain asset's databases: instance IDs in memory, "m_FileID" and
// "m_PathID" in files.
#include "Runtime/Objects/BaseLevels/StoredReference.h"

struct Texture2DReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<Texture2D>";
};

using Texture2DReference = StoredReference<Texture2DReferenceNames>;
using GameObjectReference = StoredReference<GameObjectReferenceNames>;
