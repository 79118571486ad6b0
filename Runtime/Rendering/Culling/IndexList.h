#pragma once
// Positions of the visible nodes of one scene node list. The storage is per-frame memory sized
// exactly once from the list's node count, so culling jobs can write into it without growing it.
#include <cstdint>

struct IndexList
{
    int32_t* m_Indices = nullptr;
    int32_t m_Size = 0;
    int32_t m_Capacity = 0;
};

/// `capacity` int32 under "TempJobAlloc" (alignment 16), size 0; a capacity of 0 or below leaves
/// the list without storage. Any thread.
void AllocateIndexList(IndexList& list, int32_t capacity);
/// Frees the indices under "TempJobAlloc" and empties the list. Any thread.
void FreeIndexList(IndexList& list);
