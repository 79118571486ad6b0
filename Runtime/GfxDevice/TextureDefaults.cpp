/*
 * Answers which texture stands in for a dimension by asking an installed hook, and gives id 0
 * while none is set.
 */
#include "Runtime/GfxDevice/TextureDefaults.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
constinit SeamSlot<DefaultTextureHook> s_DefaultTextureSlot;
} // namespace

void SetDefaultTextureHook(DefaultTextureHook hook)
{
    s_DefaultTextureSlot.Set(hook);
}

TextureID GetDefaultTextureID(int32_t dimension)
{
    const DefaultTextureHook hook = s_DefaultTextureSlot.Get();
    return hook != nullptr ? hook(dimension) : 0;
}
