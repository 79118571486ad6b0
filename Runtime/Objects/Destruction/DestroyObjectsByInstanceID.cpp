#include "Runtime/Objects/Destruction/DestroyObjectsByInstanceID.h"

#include <algorithm>

#include "Runtime/Objects/Destruction/DestroyObjectGroup.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

void DestroyObjectsByInstanceID(const int32_t* instanceIDs, size_t count)
{
    Object* group[kMaxDestroyObjectGroupSize];
    int32_t groupIDs[kMaxDestroyObjectGroupSize];
    for (size_t first = 0; first < count; first += kMaxDestroyObjectGroupSize)
    {
        const size_t groupSize = std::min(count - first, kMaxDestroyObjectGroupSize);
        size_t resolved = 0;
        for (size_t index = 0; index < groupSize; ++index)
        {
            if (Object* object = FindRegisteredObject(instanceIDs[first + index]))
            {
                groupIDs[resolved] = instanceIDs[first + index];
                group[resolved++] = object;
            }
        }
        DestroyObjectGroup(group, resolved, groupIDs);
    }
}
