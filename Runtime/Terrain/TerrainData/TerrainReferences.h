#pragma once
// The stored references of the terrain asset's databases: instance IDs in memory, "m_FileID" and
// "m_PathID" in files.
#include "Runtime/Objects/BaseLevels/StoredReference.h"

using GameObjectReference = StoredReference<GameObjectReferenceNames>;
