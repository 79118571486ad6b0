#include "Runtime/Animation/Controllers/StateMachineBehaviourVectorDescription.h"

#include <algorithm>

StateMachineBehaviourSlice FindStateMachineBehaviourRange(const StateMachineBehaviourVectorDescription& description,
    uint32_t stateId, int32_t layerIndex)
{
    // State ids are name hashes: half of them are above 0x80000000, so the id must compare
    // unsigned or the search runs off the sorted order. The layer compares signed.
    const StateMachineBehaviourRange* begin = description.ranges.data();
    const StateMachineBehaviourRange* end = begin + description.ranges.size();
    const StateMachineBehaviourRange* found = std::lower_bound(begin, end, 0,
        [stateId, layerIndex](const StateMachineBehaviourRange& range, int) {
            if (range.stateId != stateId)
                return range.stateId < stateId;
            return range.layerIndex < layerIndex;
        });
    if (found == end || found->stateId != stateId || found->layerIndex != layerIndex)
        return {0, 0};
    return {found->start, found->count};
}
