#pragma once
// The records a camera owns besides its render-loop record (RenderLoops/RenderLoop.h): its shadow
// cache (temporary shadow maps of this camera, returned to the temporary pool after each
// non-stereo frame) and its command buffers per camera event (none can be attached yet, so the
// lists stay empty). Main thread.
#include <cstdint>
#include <map>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/STLAllocator.h"

class Camera;
class CommandBuffer;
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

struct RenderEventCommandBuffers
{
    static constexpr int32_t kEventCount = 25;

    explicit RenderEventCommandBuffers(MemLabelIdentifier label);
    /// Forgets every attached buffer.
    void DetachAll();
    /// Runs event `event`'s buffers (none can be attached yet, so the list is empty), then the
    /// camera's native callbacks of that event. False when a callback destroyed the camera, and
    /// these lists with it.
    [[nodiscard]] bool ExecuteForEvent(int32_t event, Camera& camera);
    bool IsEmpty() const;

    dynamic_array<CommandBuffer*> m_Buffers[kEventCount];
};
