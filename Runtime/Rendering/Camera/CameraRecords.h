#pragma once
// The records a camera owns besides its render-loop record (RenderLoops/RenderLoop.h) and its
// command buffers per event (CommandBuffers/RenderEventCommandBuffers.h): its shadow cache
// (temporary shadow maps of this camera, returned to the temporary pool after each non-stereo
// frame). Main thread.
#include <cstdint>
#include <map>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/STLAllocator.h"

class RenderTexture;

struct CameraShadowCache
{
    /// By the instance ID of the light whose shadow map the texture holds.
    using Map = std::map<int32_t, RenderTexture*, std::less<int32_t>,
        stl_allocator<std::pair<const int32_t, RenderTexture*>, kMemShadow>>;

    /// Every texture back to the temporary pool (when there is one), then the map emptied.
    void Clear();

    Map m_ShadowMaps;
};
