/*
 * Answers the splash's sprite questions through a slot holding a pointer to a function table. The
 * slot starts at an empty table, so both lookups report nothing until one is installed, and each
 * function pointer is tested before it is called.
 */
#include "Runtime/Rendering/Core/SpriteRenderDataServices.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
constinit const SpriteRenderDataServices s_AbsentSprites;
constinit SeamSlot<const SpriteRenderDataServices*> s_SpriteRenderDataSlot {&s_AbsentSprites};
} // namespace

void SetSpriteRenderDataServices(const SpriteRenderDataServices* services)
{
    s_SpriteRenderDataSlot.Set(services);
}

Object* LoadEngineLogoSprite()
{
    const SpriteRenderDataServices& services = *s_SpriteRenderDataSlot.Get();
    return services.loadEngineLogo != nullptr ? services.loadEngineLogo() : nullptr;
}

bool GetSpriteRenderData(Object& object, SplashSpriteData& out)
{
    const SpriteRenderDataServices& services = *s_SpriteRenderDataSlot.Get();
    if (services.getRenderData == nullptr || !services.getRenderData(object, out))
        return false;
    // A successful lookup without a texture still counts as no sprite, so true guarantees a
    // non-null out.texture.
    return out.texture != nullptr;
}
