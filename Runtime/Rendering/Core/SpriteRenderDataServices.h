#pragma once
// What the splash sequence needs of sprites, a later subsystem: the built-in engine logo sprite
// and, for any object that is a sprite, its render data (the texture it draws from, its rectangle
// in that texture's pixels, and its own rectangle, whose width / height is its aspect). The
// sprite module installs its services once sprites exist; until then no object is a sprite and
// there is no engine logo, so the splash shows no logos. Main thread.
#include "Runtime/Math/Rect.h"

class Object;
class Texture;

struct SplashSpriteData
{
    Texture* texture = nullptr;
    /// The sprite's part of the texture, in texture pixels.
    Rectf textureRect;
    /// The sprite's rectangle.
    Rectf rect;
};

struct SpriteRenderDataServices
{
    /// The built-in engine logo sprite ("QueltSplash-cube.png" of class Sprite), or null.
    Object* (*loadEngineLogo)() = nullptr;
    /// Fills `out` and answers true when `object` is a sprite with a texture.
    bool (*getRenderData)(Object& object, SplashSpriteData& out) = nullptr;
};

/// Installs the services (kept, not copied); null restores the absent sprites.
void SetSpriteRenderDataServices(const SpriteRenderDataServices* services);
/// The engine logo sprite of the installed services; null when none.
Object* LoadEngineLogoSprite();
/// The render data of `object` through the installed services; false when it is no sprite.
bool GetSpriteRenderData(Object& object, SplashSpriteData& out);
