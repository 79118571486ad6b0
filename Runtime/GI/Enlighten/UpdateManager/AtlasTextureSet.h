#pragma once
// The record every system placed in one atlas shares: the atlas's output textures, whether each
// must be uploaded (dirty) and whether the solve has written it at least once (updated), and how
// many system outputs refer to it. The systems' solves set the flags on the GI threads and the
// main thread reads and clears them; the dirty flags publish the texture memory the solve wrote,
// so they are written with release and read with acquire. The use count changes only atomically.
#include <atomic>
#include <cstdint>

struct AtlasTextureSet
{
    static constexpr int32_t kTextureCount = 3;

    /// Instance IDs of the irradiance, directionality and second directionality textures (0: none).
    uint32_t textures[kTextureCount] = {};
    std::atomic<uint8_t> dirty[kTextureCount] = {};
    std::atomic<uint8_t> updated[kTextureCount] = {};
    std::atomic<int32_t> useCount{0};
    /// 1 while the set is being built, 0 afterwards.
    int32_t constructionCounter = 0;

    /// Main thread: whether the texture must be uploaded, clearing the flag.
    bool TakeDirty(int32_t texture) { return dirty[texture].exchange(0, std::memory_order_acq_rel) != 0; }
    bool IsDirty(int32_t texture) const { return dirty[texture].load(std::memory_order_acquire) != 0; }
    bool IsUpdated(int32_t texture) const { return updated[texture].load(std::memory_order_acquire) != 0; }
};
