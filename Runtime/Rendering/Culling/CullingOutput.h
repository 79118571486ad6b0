#pragma once
// What one view's culling hands on: per scene node list, the positions of its visible nodes. The
// culling results own the index storage; the registry's visibility update only reads it.
#include <cstdint>

#include "Runtime/Rendering/Culling/IndexList.h"
#include "Runtime/Rendering/Culling/SceneNodeList.h"

struct CullingOutput
{
    /// One list per scene node list, in SceneNodeListIndex order.
    IndexList m_Visible[kSceneNodeListCount];
    /// 1 when the view is culled against baked occlusion data.
    uint8_t m_UseOcclusion = 0;
    /// The occlusion back end's visibility object for this view, or null.
    void* m_OcclusionVisibility = nullptr;
};
