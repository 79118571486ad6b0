/*
 * Forwards questions about sprites to a replaceable table of function pointers, testing each
 * pointer before the call. The slot starts on a constant-initialised empty table, so a query is
 * valid before anything has been installed.
 */
#include "Runtime/Objects/RectTransform/SpriteServices.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
constinit const SpriteServices g_NoSprites{};
constinit SeamSlot<const SpriteServices*> g_SpriteServices(&g_NoSprites);
}

void SetSpriteServices(const SpriteServices* services)
{
    g_SpriteServices.Set(services);
}

const SpriteServices& GetSpriteServices()
{
    return *g_SpriteServices.Get();
}

int32_t GetSpriteRendererSpriteID(const Component& spriteRenderer)
{
    const SpriteServices& services = GetSpriteServices();
    return services.getRendererSprite != nullptr ? services.getRendererSprite(spriteRenderer) : 0;
}

bool GetSpriteGeometry(const Object& sprite, SpriteGeometry& geometry)
{
    const SpriteServices& services = GetSpriteServices();
    // Without a function the test stops at the null check and `geometry` is left untouched.
    return services.getSpriteGeometry != nullptr && services.getSpriteGeometry(sprite, geometry);
}
