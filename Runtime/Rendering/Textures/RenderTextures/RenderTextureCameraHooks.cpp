/*
 * Keeps a packed table of up to eight hook pointers and calls through it when a render texture or
 * its surface goes away. Hook objects stay with their owner, which must remove them before they
 * die. Both detach calls walk the table in order of adding.
 */
#include "Runtime/Rendering/Textures/RenderTextures/RenderTextureCameraHooks.h"

#include <algorithm>
#include <cstddef>

namespace
{
constexpr size_t kMaxRenderTextureCameraHooks = 8;
const RenderTextureCameraHooks* s_CameraHooks[kMaxRenderTextureCameraHooks] = {};
size_t s_CameraHookCount = 0;
} // namespace

void AddRenderTextureCameraHooks(const RenderTextureCameraHooks* hooks)
{
    // With the table full, a further entry is dropped without a message.
    if (hooks == nullptr || s_CameraHookCount == kMaxRenderTextureCameraHooks)
        return;
    const auto end = s_CameraHooks + s_CameraHookCount;
    if (std::find(s_CameraHooks, end, hooks) == end)
        s_CameraHooks[s_CameraHookCount++] = hooks;
}

void RemoveRenderTextureCameraHooks(const RenderTextureCameraHooks* hooks)
{
    const auto end = s_CameraHooks + s_CameraHookCount;
    const auto found = std::find(s_CameraHooks, end, hooks);
    if (found == end)
        return;
    // Shifts later entries down one place, so the order holds and no gap appears for the detach
    // loops to dereference.
    std::copy(found + 1, end, found);
    s_CameraHooks[--s_CameraHookCount] = nullptr;
}

void DetachSurfaceFromCameras(RenderSurface* surface, RenderTexture* texture)
{
    for (size_t index = 0; index < s_CameraHookCount; ++index)
        if (s_CameraHooks[index]->detachSurface != nullptr)
            s_CameraHooks[index]->detachSurface(surface, texture);
}

void DetachTextureFromCameras(RenderTexture* texture)
{
    for (size_t index = 0; index < s_CameraHookCount; ++index)
        if (s_CameraHooks[index]->detachTexture != nullptr)
            s_CameraHooks[index]->detachTexture(texture);
}
