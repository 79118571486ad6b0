/*
 * Keeps the current hooks in one slot that starts on an empty table, whose null pointers callers
 * must test before calling.
 */
#include "Runtime/Rendering/Textures/TextureReloadHooks.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
constexpr TextureReloadHooks kNoTextureReloadHooks {};
constinit SeamSlot<const TextureReloadHooks*> g_TextureReloadHooks(&kNoTextureReloadHooks);
} // namespace

void SetTextureReloadHooks(const TextureReloadHooks* hooks)
{
    g_TextureReloadHooks.Set(hooks);
}

const TextureReloadHooks& GetTextureReloadHooks()
{
    return *g_TextureReloadHooks.Get();
}
