#pragma once
// The records a camera owns: its render-loop record (the two image-effect lists: effects on the
// opaque image, effects after transparency), its shadow cache (temporary shadow maps of this
// camera, returned to the temporary pool after each non-stereo frame) and its command buffers per
// camera event (none can be attached yet, so the lists stay empty). Main thread.
#include <cstdint>
#include <map>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Mono/ScriptRenderServices.h"

class CommandBuffer;
class RenderTexture;

struct CameraRenderLoop
{
    explicit CameraRenderLoop(MemLabelIdentifier label) : m_OpaqueEffects(label), m_AfterTransparentEffects(label) {}

    /// Removes an entry of the same behaviour and callback, then appends to the opaque list when
    /// the effect is opaque, else to the list after transparency.
    void AddImageEffect(const ScriptImageEffect& effect);
    /// Removes the first effect of the same behaviour and callback from either list.
    void RemoveImageEffect(const ScriptImageEffect& effect);
    bool HasImageEffects() const { return !m_OpaqueEffects.empty() || !m_AfterTransparentEffects.empty(); }

    dynamic_array<ScriptImageEffect> m_OpaqueEffects;
    dynamic_array<ScriptImageEffect> m_AfterTransparentEffects;
};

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
    bool IsEmpty() const;

    dynamic_array<CommandBuffer*> m_Buffers[kEventCount];
};
