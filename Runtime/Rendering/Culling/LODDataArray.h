#pragma once
// One level-of-detail data set as one view sees it: per LOD group, the mask of its levels active
// for the view and its fade value. The LOD group manager evaluates them into its camera records; a
// view's culling results keep a copy, one entry per data set, and a node's data index selects it.
#include <cstdint>

struct LODDataArray
{
    /// Per LOD group index: bit i set when level i is active for the view. Null: no groups.
    const uint8_t* m_ActiveLODMasks = nullptr;
    /// Per LOD group index: the cross-fade value of the group for the view.
    const float* m_LODFades = nullptr;
    /// Entries of both arrays.
    uint32_t m_GroupCount = 0;
};
