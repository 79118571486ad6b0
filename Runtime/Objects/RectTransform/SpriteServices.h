#pragma once
// Seam: what a RectTransform asks of the sprites subsystem (above the object model) to fit its
// size and pivot to the sprite of its GameObject's SpriteRenderer. The SpriteRenderer itself is
// found by class (the catalogue's record) without the seam.
//
// Until the sprites subsystem installs it, no SpriteRenderer names a sprite, so a RectTransform
// fitted to one takes the size of a sprite-less renderer.
//
// Services shape: the installer keeps the object alive while it is installed; a null member keeps
// its neutral answer. Main thread.
#include <cstdint>

#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"

class Component;
class Object;

/// What a sprite tells about its size and mesh.
struct SpriteGeometry
{
    /// The sprite's rectangle in pixels.
    Rectf rect;
    float pixelsPerUnit = 100.0f;
    /// The local bounds of the sprite mesh.
    Vector3f boundsCenter;
    Vector3f boundsExtent;
};

struct SpriteServices
{
    /// The instance ID of the renderer's sprite, 0 for none.
    int32_t (*getRendererSprite)(const Component& spriteRenderer) = nullptr;
    /// Fills `geometry` for a sprite object; false when the object is not a sprite.
    bool (*getSpriteGeometry)(const Object& sprite, SpriteGeometry& geometry) = nullptr;
};

/// Installs the services (null puts the neutral answers back). Main thread, start-up.
void SetSpriteServices(const SpriteServices* services);
/// The installed services; all members null while none are. Never null.
const SpriteServices& GetSpriteServices();

/// The renderer's sprite instance ID; 0 without services.
int32_t GetSpriteRendererSpriteID(const Component& spriteRenderer);
/// The sprite's geometry; false without services or for an object that is not a sprite.
bool GetSpriteGeometry(const Object& sprite, SpriteGeometry& geometry);
