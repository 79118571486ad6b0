/*
 * Holds the one installed queue as a plain pointer, neither owned nor locked.
 */
#include "Runtime/Procedural/System/SubstanceMaterialQueue.h"

namespace
{
SubstanceMaterialQueue* g_Queue = nullptr;
}

void SetSubstanceMaterialQueue(SubstanceMaterialQueue* queue)
{
    g_Queue = queue;
}

SubstanceMaterialQueue* GetSubstanceMaterialQueue()
{
    return g_Queue;
}
